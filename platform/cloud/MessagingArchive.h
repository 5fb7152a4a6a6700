#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cloud/MessagingEvents.h"

typedef struct _xmpp_stanza_t xmpp_stanza_t;

namespace cloud {

class MessagingLink;

// A room's history from its message archive, on the connection's thread: a query asks for the newest
// page and then for the pages before it, until it holds the messages wanted or the archive has no more.
class MessagingArchive {
public:
    explicit MessagingArchive(MessagingLink& link);
    MessagingArchive(const MessagingArchive&) = delete;
    MessagingArchive& operator=(const MessagingArchive&) = delete;

    // The last `limit` messages of the room (1 to 1000), oldest first; the connection is signed in.
    void query(const std::string& room, int limit, MessagingMessages messages);
    // Takes a message from the service that carries an archive result; false when it carries none.
    bool handleMessage(xmpp_stanza_t* stanza, const std::string& from);

private:
    struct Query {
        std::string room;
        int limit = 0;
        int pages = 0;
        std::vector<std::shared_ptr<MessagingMessage>> collected;
        std::vector<std::shared_ptr<MessagingMessage>> page;
        MessagingMessages callback;
    };

    void requestPage(const std::string& queryId, const std::string& before);
    void handleResult(xmpp_stanza_t* result, const std::string& from);

    MessagingLink& link_;
    std::map<std::string, Query> queries_;
};

}  // namespace cloud
