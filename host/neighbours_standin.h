// Stand-in declaration of the online client's main-thread pump until the client is built.
#pragma once

namespace kvl {

namespace online::loom {
void Pump();
}

}  // namespace kvl
