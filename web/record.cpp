// The recording of a traced run: see record.h for its words.
#include "record.h"

#include <cstring>

// Flattens the events of a traced run into int32 words, gathered in blocks and joined into one
// array on request. add() appends to the newest block, with names and messages replaced by indexes
// into a string table that keeps its entries when blocks are dropped. Keeping the first events, a
// full recording takes no more; keeping the last, whole blocks leave at the front. words_ and
// kept_ must match what blocks_ holds, since the limits and flatten() rest on them.
recording::recording(bool keep_last, double max_events, std::size_t word_limit)
    : keep_last_(keep_last), max_events_(max_events), word_limit_(word_limit) {}

// Asked before an event is added, so the last one kept may carry words_ past word_limit_.
bool recording::full() const {
  bool counted_out = max_events_ >= 0 && static_cast<double>(kept_) >= max_events_;
  return counted_out || words_ >= word_limit_;
}

// Names come again and again from the same few places in the interpreter's
// state: found by their address first, checked by content.
int recording::string_id(const char* s) {
  if (!s) return -1;
  auto seen = pointer_ids_.find(s);
  // An address can come to hold another text, so the content is compared too; on a mismatch the
  // entry is overwritten below.
  if (seen != pointer_ids_.end() && std::strcmp(strings_[seen->second].c_str(), s) == 0) return seen->second;
  int id = string_id_by_content(s);
  pointer_ids_[s] = id;
  return id;
}

int recording::string_id_by_content(const char* s) {
  auto found = string_ids_.find(s);
  if (found != string_ids_.end()) return found->second;
  int id = static_cast<int>(strings_.size());
  strings_.emplace_back(s);
  string_ids_.emplace(s, id);
  return id;
}

void recording::put_var(std::vector<std::int32_t>& w, const morvel_var& v) {
  w.push_back(string_id(v.name));
  w.push_back(v.value);
  w.push_back(v.is_char);
}

void recording::put_frame(std::vector<std::int32_t>& w, const morvel_view* view, int frame) {
  int locals = morvel_view_local_count(view, frame);
  w.push_back(string_id(morvel_view_frame_name(view, frame)));
  w.push_back(locals);
  morvel_var v;
  for (int i = 0; i < locals; ++i)
    if (morvel_view_local(view, frame, i, &v)) put_var(w, v);
}

void recording::drop_oldest() {
  block& oldest = blocks_.front();
  words_ -= oldest.words.size();
  kept_ -= oldest.events;
  dropped_ += oldest.events;
  // clear() leaves the vector its capacity, which add() reuses through spare_; the counters above
  // need the sizes from before it.
  oldest.words.clear();
  oldest.events = 0;
  spare_.push_back(std::move(oldest));
  blocks_.pop_front();
}

bool recording::add(const morvel_event& e, const morvel_view* view, std::uint64_t output_total) {
  if (max_events_ == 0 || (!keep_last_ && full())) {
    if (keep_last_) ++dropped_;
    else truncated_ = true;
    return false;
  }
  if (blocks_.empty() || blocks_.back().events == BLOCK_EVENTS) {
    blocks_.emplace_back();
    if (!spare_.empty()) {
      blocks_.back() = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  block& b = blocks_.back();
  std::vector<std::int32_t>& w = b.words;
  std::size_t before = w.size();
  w.push_back(e.kind);
  w.push_back(static_cast<std::int32_t>(e.offset));
  w.push_back(e.line);
  w.push_back(e.depth);
  w.push_back(string_id(e.name));
  w.push_back(e.value);
  w.push_back(string_id(e.message));
  w.push_back(static_cast<std::int32_t>(output_total & 0xffffffffu));
  w.push_back(static_cast<std::int32_t>(output_total >> 32));
  int args = e.kind == MORVEL_EVENT_CALL ? e.arg_count : 0;
  w.push_back(args);
  for (int i = 0; i < args; ++i) w.push_back(e.args[i]);
  int globals = morvel_view_global_count(view);
  w.push_back(globals);
  morvel_var v;
  for (int i = 0; i < globals; ++i)
    if (morvel_view_global(view, i, &v)) put_var(w, v);
  int frames = morvel_view_frame_count(view);
  int changed = e.kind == MORVEL_EVENT_CALL ? 2 : 1;
  // With 5 frames, a call inside a block records frames 3 and 4, another event only frame 4, and a
  // block's first event all 5.
  int recorded = b.events == 0 || changed > frames ? frames : changed;
  w.push_back(frames);
  w.push_back(recorded);
  for (int f = frames - recorded; f < frames; ++f) put_frame(w, view, f);
  ++b.events;
  ++kept_;
  words_ += w.size() - before;
  if (keep_last_) {
    // A block goes only if max_events_ events remain without it: with a bound of 300, the first
    // block of 256 leaves at 556. The newest block stays even when it alone passes the word limit.
    while (blocks_.size() > 1 &&
           (words_ > word_limit_ ||
            (max_events_ >= 0 && static_cast<double>(kept_ - blocks_.front().events) >= max_events_)))
      drop_oldest();
  }
  return true;
}

void recording::flatten(std::vector<std::int32_t>& out, std::size_t& skip) const {
  out.clear();
  out.reserve(words_);
  for (const block& b : blocks_) out.insert(out.end(), b.words.begin(), b.words.end());
  skip = 0;
  // With a bound of 300 and 555 events kept, the decoder passes over 255.
  if (max_events_ >= 0 && static_cast<double>(kept_) > max_events_)
    skip = kept_ - static_cast<std::size_t>(max_events_);
}
