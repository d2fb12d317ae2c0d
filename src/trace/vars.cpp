// At most 100 globals and 200 locals exist at once, so a look is cheap and
// the kept values stay small whatever the run does.
#include "vars.h"

namespace trace {
namespace {

void note(std::string& changed, const morvel_var& var) {
  if (!var.name || !*var.name) return;  // an argument no parameter names
  if (!changed.empty()) changed += ' ';
  changed += var.name;
  changed += '=';
  changed += std::to_string(var.value);
}

}  // namespace

std::string var_watch::changes(const morvel_view* view, int frame) {
  std::string changed;
  look_at_globals(view, changed);
  if (frame >= 0) look_at_frame(view, frame, changed);
  return changed;
}

void var_watch::enter(const morvel_view* view, int frame) {
  std::string ignored;
  look_at_globals(view, ignored);
  if (frame < 0) return;
  if (frames_.size() <= static_cast<std::size_t>(frame)) frames_.resize(frame + 1);
  frames_[frame].clear();
  look_at_frame(view, frame, ignored);
}

void var_watch::leave(int frame) {
  if (frame >= 0 && frames_.size() > static_cast<std::size_t>(frame)) frames_.resize(frame);
}

// The first look only learns the values: nothing ran before it.
void var_watch::look_at_globals(const morvel_view* view, std::string& changed) {
  int count = morvel_view_global_count(view);
  bool first = !started_;
  started_ = true;
  globals_.resize(count > 0 ? count : 0);
  for (int i = 0; i < count; ++i) {
    morvel_var var{};
    if (!morvel_view_global(view, i, &var)) continue;
    if (!first && globals_[i] != var.value) note(changed, var);
    globals_[i] = var.value;
  }
}

void var_watch::look_at_frame(const morvel_view* view, int frame, std::string& changed) {
  if (frames_.size() <= static_cast<std::size_t>(frame)) frames_.resize(frame + 1);
  std::vector<int>& kept = frames_[frame];
  int count = morvel_view_local_count(view, frame);
  std::size_t known = kept.size();
  kept.resize(count > 0 ? count : 0);
  for (int i = 0; i < count; ++i) {
    morvel_var var{};
    if (!morvel_view_local(view, frame, i, &var)) continue;
    if (static_cast<std::size_t>(i) >= known || kept[i] != var.value) note(changed, var);
    kept[i] = var.value;
  }
}

}  // namespace trace
