// The adapter's loop: bytes in, framed messages out, until the client
// disconnects or goes away.
#pragma once

#include <cstddef>
#include <string>

#include "channel.h"
#include "framing.h"
#include "session.h"

namespace dap {

// One message body: parsed and handed to the session, or answered with an
// error when it is no JSON.
void dispatch(session& s, channel& out, const std::string& body);

// Feeds what the reader holds to the session; false once the session is
// over or the stream cannot be followed.
bool drain(message_reader& reader, session& s, channel& out);

// Reads standard input until the end, a disconnect or a broken stream;
// returns the process's exit status.
int serve_stdio();

}  // namespace dap
