#include "events/relayout.h"

#include "app/layout.h"

namespace qv {

void relayout(HandlerContext& context) {
  const Layout layout = layout_for(context.host.client_area());
  context.host.set_bounds(View::Bar, layout.bar);
  context.host.set_bounds(View::Portal, layout.portal);
}

}  // namespace qv
