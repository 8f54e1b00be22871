// Placeholder dispatch: every event only moves the wait deadline.
#include "events/handle_event.h"

namespace qv {

void handle_event(HandlerContext& context, const LoopEvent&, LoopControl& control) {
  control.wait_until(context.host.now() + seconds(2));
}

}  // namespace qv
