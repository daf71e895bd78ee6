// Until the converted worlds' terrain obstacles land: the calls the frame, the engine ticks and the
// save road make of them. Each does nothing; a converted world then keeps its gates, obstacles and
// tunnel top as they were loaded.
#pragma once

// Before a full load: the ground cells a converted world shut are opened again.
void CloseBkwShutCells();
