// Names as the interpreter resolves them in a frame: the frame's entries
// from the most recently pushed down, then the globals from the first
// declared; built-ins and program functions are calls, never values.
#pragma once

#include <morvel.h>

#include "expr.h"
#include "runner.h"
#include "text_map.h"

namespace dap {

bool is_builtin(std::string_view folded_name);

// Over a stop's copy of the variables.
class stop_scope : public name_scope {
 public:
  stop_scope(const stop_info& stop, int frame, const text_map& map) : stop_(stop), frame_(frame), map_(map) {}
  std::optional<int> variable(std::string_view name) const override;
  bool is_function(std::string_view name) const override {
    return is_builtin(name) || map_.has_function(name);
  }

 private:
  const stop_info& stop_;
  int frame_;
  const text_map& map_;
};

// Over the paused run itself: the running frame.
class view_scope : public name_scope {
 public:
  view_scope(const morvel_view* view, const text_map& map) : view_(view), map_(map) {}
  std::optional<int> variable(std::string_view name) const override;
  bool is_function(std::string_view name) const override {
    return is_builtin(name) || map_.has_function(name);
  }

 private:
  const morvel_view* view_;
  const text_map& map_;
};

}  // namespace dap
