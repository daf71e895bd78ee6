// Until the chat panel lands: the online park has no chat panel to step aside.
#include "online/chat_postcard_standin.h"

void ChatPrePostCard() {}
void ChatGoFullScreen() {}
void ChatReinstateAfterPostcard() {}
