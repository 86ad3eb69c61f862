#pragma once

#include "engine/HttpClient.h"

namespace resulttest {

// Delivers replies until none is outstanding, also those to requests that earlier replies sent
// (the ranking query follows the submissions), so that nothing of one test reaches the next.
inline void settleReplies() {
    engine::HttpClient* client = engine::HttpClient::getInstance();
    for (int round = 0; round < 20 && client->pendingCount() > 0; ++round) {
        client->deliverResponses(true);
    }
}

}  // namespace resulttest
