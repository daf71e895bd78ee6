// A recording GL driver: the entry table is filled with recorders, one per GL name, that keep every
// call with its arguments (pointers as their addresses) and answer 0, a null string, or the errors
// a test queues for glGetError.
#pragma once

#include <string>
#include <vector>

namespace kvl::test {

struct GLCall {
  std::string name;
  std::vector<double> args;
};

class GLRecorder {
 public:
  // Installs the recorders as the OpenGL driver; the destructor empties the table again.
  GLRecorder();
  ~GLRecorder();
  GLRecorder(const GLRecorder&) = delete;
  GLRecorder& operator=(const GLRecorder&) = delete;

  std::vector<GLCall>& Calls();
  void Clear() { Calls().clear(); }
  // The calls of one name, in order.
  std::vector<GLCall> Named(const std::string& name);
  // "glBlendFunc(770,771)" lines, one per call, for readable failures.
  std::string Text();
  // glGetError answers these, first to last, before GL_NO_ERROR.
  void QueueErrors(std::vector<unsigned> errors);
};

}  // namespace kvl::test
