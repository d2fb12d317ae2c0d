// The adapter's side of the conversation: every message written whole,
// numbered in order, from whichever thread sends it.
#pragma once

#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace dap {

using json = nlohmann::json;

// A request's number and command, or 0 and "" when missing or mistyped.
long long seq_of(const json& request);
std::string command_of(const json& request);

class channel {
 public:
  // write_all: writes every byte or returns false (the client is gone).
  using writer = bool (*)(void* ctx, const char* bytes, std::size_t count);
  channel(writer write, void* ctx) : write_(write), ctx_(ctx) {}

  void event(std::string_view name, json body = json::object());
  void respond(const json& request, json body = json::object());
  void fail(const json& request, const std::string& message);
  void fail_seq(long long request_seq, std::string_view command, const std::string& message);
  // Text in the client's console (the adapter's own notes, not the program's).
  void console(const std::string& text) { event("output", {{"category", "console"}, {"output", text}}); }
  bool broken() const;

 private:
  void send(json message);

  writer write_;
  void* ctx_;
  mutable std::mutex mutex_;
  long long seq_ = 0;
  bool broken_ = false;
};

}  // namespace dap
