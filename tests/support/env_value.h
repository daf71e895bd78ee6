// One environment variable set for a scope, in the process's environment and in SDL's own copy of it.
#pragma once

#include <SDL3/SDL_stdinc.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace kvl::test {

// Sets (or with nullopt removes) one environment variable for the test's duration, in the process's
// environment and in SDL's own copy of it, which SDL reads once made.
class EnvValue {
 public:
  EnvValue(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* was = getenv(name)) was_ = was;
    Put(value);
  }
  ~EnvValue() { Put(was_); }

 private:
  void Put(const std::optional<std::string>& value) {
    SDL_Environment* sdl = SDL_GetEnvironment();
    if (value) {
      setenv(name_, value->c_str(), 1);
      SDL_SetEnvironmentVariable(sdl, name_, value->c_str(), true);
    } else {
      unsetenv(name_);
      SDL_UnsetEnvironmentVariable(sdl, name_);
    }
  }

  const char* name_;
  std::optional<std::string> was_;
};

}  // namespace kvl::test
