#pragma once

// Round trip on the application's own X connection: every request Qt sent
// so far (an unmap, a move) has been carried out by the server when this
// returns. False when the application is not on X11.
bool x11SyncApplicationDisplay();
