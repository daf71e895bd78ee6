// Until the converted worlds' terrain obstacles land: the calls the frame and the engine ticks make
// of them. Each does nothing; a converted world then keeps its gates, obstacles and tunnel top as
// they were loaded.
#pragma once

// Swings the gates of a converted world's fence (every frame's first engine tick).
void BkwSwingGates();
// Shows or hides the obstacles over shut ground cells (every frame's second engine tick).
void BkwShowShutObstacles();
// Opens the tunnel top over the cells under it, or closes it again.
void BkwOpenTunnelTop(bool opening);
