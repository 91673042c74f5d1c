#pragma once

namespace ox::log {

// Whether a sink is installed: callers whose line costs real work to prepare
// (a copy, a password mask) skip it when nobody listens.
bool HasSink();

} // namespace ox::log
