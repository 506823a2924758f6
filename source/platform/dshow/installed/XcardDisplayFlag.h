#pragma once
// Set by the player, process-wide and never cleared, when pictures go to the Xcard:
// audio then keeps the layout the Xcard's decoder expects.
void SetXcardDisplayActive();
bool IsXcardDisplayActive();
