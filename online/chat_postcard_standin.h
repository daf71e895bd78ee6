// Until the chat panel lands: what the postcard asks of it in an online park (step aside while the
// picture is taken, come back full screen, and return when the postcard panel closes).
#pragma once

void ChatPrePostCard();
void ChatGoFullScreen();
void ChatReinstateAfterPostcard();
