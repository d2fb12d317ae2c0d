// The protocol's shapes of places.
#include "requests.h"

namespace morvel::lsp {

// Converts places and ranges to JSON and back; reading throws nlohmann's exception on a missing
// key or a string where a number belongs, so callers must catch it.
json to_json(Position position) { return {{"line", position.line}, {"character", position.character}}; }

json to_json(Range range) { return {{"start", to_json(range.start)}, {"end", to_json(range.end)}}; }

Position position_from(const json &position) {
  return {position.at("line").get<int>(), position.at("character").get<int>()};
}

Range range_from(const json &range) {
  return {position_from(range.at("start")), position_from(range.at("end"))};
}

}  // namespace morvel::lsp
