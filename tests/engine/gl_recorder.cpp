/*
 * Turns every GL name of the entry table into a function that logs its call, and hands these
 * functions to the loader through a lookup by name. The log and the queued errors belong to the
 * whole file, because a GL entry is a plain function with no object to write to; recorders alive
 * together would therefore share one log. The constructor clears both after filling the table, so
 * a test starts from an empty log.
 */
#include "tests/engine/gl_recorder.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <sstream>
#include <type_traits>

#include "platform/gl_entry.h"
#include "platform/renderer_choice.h"

namespace kvl::test {
namespace {

std::vector<GLCall> gCalls;
std::deque<unsigned> gErrors;

template <typename T>
double Number(T value) {
  // A pointer cannot be cast straight to double, so it goes through its integer address; if
  // constexpr keeps the branch that would not compile out of each instance.
  if constexpr (std::is_pointer_v<T>)
    return static_cast<double>(reinterpret_cast<uintptr_t>(value));
  else
    return static_cast<double>(value);
}

template <typename... A>
std::vector<double> Numbers(A... values) {
  return {Number(values)...};
}

// What a recorder answers: 0 for numbers, null for pointers.
struct Answer {
  template <typename T>
  operator T() const {
    if constexpr (std::is_pointer_v<T>)
      return nullptr;
    else
      return static_cast<T>(0);
  }
};

Answer Record(const char* name, std::vector<double> args) {
  gCalls.push_back({name, std::move(args)});
  return {};
}

// Polling for errors is not logged, so it never shows up among a test's recorded calls.
GLenum RecordedGetError() {
  if (gErrors.empty()) return GL_NO_ERROR;
  const unsigned e = gErrors.front();
  gErrors.pop_front();
  return e;
}

// The args come with their own parentheses, so "Numbers args" expands to a call such as Numbers(a,
// b). The cast picks Answer's conversion, and for a void result it just drops the answer.
#define KVL_GL_RECORDER(kind, result, glName, name, params, args) \
  result Rec_##glName params { return static_cast<result>(Record(#glName, Numbers args)); }
KVL_GL_ENTRIES(KVL_GL_RECORDER)
#undef KVL_GL_RECORDER

struct Named {
  const char* name;
  void* function;
};
const Named kRecorders[] = {
#define KVL_GL_RECORDER_NAME(kind, result, glName, name, params, args) {#glName, reinterpret_cast<void*>(&Rec_##glName)},
    KVL_GL_ENTRIES(KVL_GL_RECORDER_NAME)
#undef KVL_GL_RECORDER_NAME
};

void* Lookup(const char* name) {
  // Has to come before the table search, so that a plain recorder, which would answer 0, cannot
  // hide the queued errors.
  if (!std::strcmp(name, "glGetError")) return reinterpret_cast<void*>(&RecordedGetError);
  for (const Named& n : kRecorders)
    if (!std::strcmp(n.name, name)) return n.function;
  return nullptr;
}

}  // namespace

GLRecorder::GLRecorder() {
  kvl::gfx::Request(kvl::gfx::Api::OpenGL);
  kvl::gfx::FillGLEntries(&Lookup);
  gCalls.clear();
  gErrors.clear();
}

GLRecorder::~GLRecorder() {
  kvl::gfx::FillGLEntries(nullptr);
  gCalls.clear();
  gErrors.clear();
}

std::vector<GLCall>& GLRecorder::Calls() { return gCalls; }

std::vector<GLCall> GLRecorder::Named(const std::string& name) {
  std::vector<GLCall> out;
  for (const GLCall& c : gCalls)
    if (c.name == name) out.push_back(c);
  return out;
}

std::string GLRecorder::Text() {
  std::ostringstream out;
  for (const GLCall& c : gCalls) {
    out << c.name << "(";
    for (size_t i = 0; i < c.args.size(); ++i) out << (i ? "," : "") << c.args[i];
    out << ")\n";
  }
  return out.str();
}

// Replaces what is still queued instead of adding to it.
void GLRecorder::QueueErrors(std::vector<unsigned> errors) { gErrors.assign(errors.begin(), errors.end()); }

}  // namespace kvl::test
