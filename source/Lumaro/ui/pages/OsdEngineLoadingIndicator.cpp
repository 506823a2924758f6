// The loading indicator that page scripts drive through ShowProgress and OnProgress.
// The indicator itself comes with the dialogs and the wait window; until then these
// change nothing.
#include "Lumaro/ui/OsdEngine.h"

void OsdEngine::BeginLoadingIndicator()
{}

void OsdEngine::AdvanceLoadingIndicator()
{}

void OsdEngine::EndLoadingIndicator()
{}
