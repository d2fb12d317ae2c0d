// The recording of a traced run, as flat int32 words that morvel.mjs (and
// recording.mjs) decode. Events come in blocks of BLOCK_EVENTS; a block's
// first event (a key) holds every frame, the others only the frames that can
// have changed since the event before: the running function's, and at a call
// its caller's too (its arguments may assign). A function sees only its own
// locals, so the frames below stay as they were, and a decoder rebuilds the
// stack from the last key. Keeping the last events, the recording drops its
// oldest block when full, so what it keeps always starts at a key.
//
// An event's words: kind, offset, line, depth, name, value, message, output
// bytes so far (low and high 32 bits), argument count, the arguments, global
// count, (name, value, is_char) per global, frame count, frames recorded
// (the top ones), and per recorded frame its name, its local count and
// (name, value, is_char) per local. Names and messages are indexes into the
// string table; -1 where none applies. ORDER decodeRecording in
// recording.mjs.
#ifndef MORVEL_WEB_RECORD_H
#define MORVEL_WEB_RECORD_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "morvel.h"

class recording {
 public:
  static constexpr std::size_t BLOCK_EVENTS = 256;

  // max_events < 0: no bound but word_limit.
  recording(bool keep_last, double max_events, std::size_t word_limit);

  // Records one event; false when it was not kept (keeping the first events
  // and full).
  bool add(const morvel_event& e, const morvel_view* view, std::uint64_t output_total);

  // The kept events' words, oldest first, and how many events the decoder
  // must pass over at their start (a block's events before the last
  // max_events).
  void flatten(std::vector<std::int32_t>& out, std::size_t& skip) const;

  std::size_t kept() const { return kept_; }
  std::uint64_t dropped() const { return dropped_; }  // oldest events let go
  bool truncated() const { return truncated_; }       // newest events never recorded
  const std::vector<std::string>& strings() const { return strings_; }

 private:
  struct block {
    std::vector<std::int32_t> words;
    std::size_t events = 0;
  };

  bool full() const;
  void drop_oldest();
  int string_id(const char* s);
  int string_id_by_content(const char* s);
  void put_var(std::vector<std::int32_t>& w, const morvel_var& v);
  void put_frame(std::vector<std::int32_t>& w, const morvel_view* view, int frame);

  bool keep_last_;
  double max_events_;
  std::size_t word_limit_;
  std::deque<block> blocks_;
  std::vector<block> spare_;  // emptied blocks, their buffers reused
  std::size_t words_ = 0;
  std::size_t kept_ = 0;
  std::uint64_t dropped_ = 0;
  bool truncated_ = false;
  std::vector<std::string> strings_;
  std::unordered_map<std::string, int> string_ids_;
  std::unordered_map<const char*, int> pointer_ids_;
};

#endif
