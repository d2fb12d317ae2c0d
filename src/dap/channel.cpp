// Program output may hold any bytes: invalid UTF-8 is replaced when the
// JSON is written, so that the client always gets a valid message.
#include "channel.h"

namespace dap {

// Builds the adapter's messages and writes them framed. Events, successful responses and failures
// are each put together as a JSON object and handed to send, the one place that numbers and
// writes. After the first failed write the channel counts as broken and drops later messages.
long long seq_of(const json& request) {
  auto found = request.find("seq");
  return found != request.end() && found->is_number_integer() ? found->get<long long>() : 0;
}

std::string command_of(const json& request) {
  auto found = request.find("command");
  return found != request.end() && found->is_string() ? found->get<std::string>() : "";
}

void channel::send(json message) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (broken_) return;
  // Numbering and writing share one lock, so the numbers, from 1 up, go out in order even when two
  // threads send at once.
  message["seq"] = ++seq_;
  std::string body = message.dump(-1, ' ', false, json::error_handler_t::replace);
  // The length counts the bytes of the finished dump, after invalid UTF-8 was replaced, so it
  // matches what follows.
  std::string framed = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  if (!write_(ctx_, framed.data(), framed.size())) broken_ = true;
}

bool channel::broken() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return broken_;
}

void channel::event(std::string_view name, json body) {
  send({{"type", "event"}, {"event", name}, {"body", std::move(body)}});
}

void channel::respond(const json& request, json body) {
  send({{"type", "response"},
        {"request_seq", seq_of(request)},
        {"success", true},
        {"command", command_of(request)},
        {"body", std::move(body)}});
}

void channel::fail(const json& request, const std::string& message) {
  fail_seq(seq_of(request), command_of(request), message);
}

void channel::fail_seq(long long request_seq, std::string_view command, const std::string& message) {
  send({{"type", "response"},
        {"request_seq", request_seq},
        {"success", false},
        {"command", command},
        {"message", message}});
}

}  // namespace dap
