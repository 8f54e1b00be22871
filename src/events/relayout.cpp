/*
 * Computes the layout once from the given area, then queues one placement per view, bar first.
 */
#include "events/relayout.h"

namespace qv {

void relayout(StepContext& context, ClientArea area) {
  const Layout layout = layout_for(area);
  context.step.effects.emplace_back(PlaceView{View::Bar, layout.bar});
  context.step.effects.emplace_back(PlaceView{View::Portal, layout.portal});
}

}  // namespace qv
