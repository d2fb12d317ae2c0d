// What a statement changed: the values of the globals and of one frame's
// locals are kept from one look to the next, and a look lists those that
// differ (a local declared since then counts as changed).
#pragma once

#include <string>
#include <vector>

#include "morvel.h"

namespace trace {

class var_watch {
 public:
  // "name=value ..." for what changed since the last look at the globals
  // and at `frame`; "" when nothing did. Remembers the values seen.
  std::string changes(const morvel_view* view, int frame);
  // A call's frame starts with its arguments as they are now.
  void enter(const morvel_view* view, int frame);
  void leave(int frame);

 private:
  void look_at_globals(const morvel_view* view, std::string& changed);
  void look_at_frame(const morvel_view* view, int frame, std::string& changed);

  bool started_ = false;
  std::vector<int> globals_;
  std::vector<std::vector<int>> frames_;  // frame 0 is main's
};

}  // namespace trace
