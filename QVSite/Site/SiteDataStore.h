#pragma once

#include <memory>

#include "web/WebsiteDataStore.h"

namespace QVSite {

// The store every web screen keeps its website data in, and the settings screen
// clears: the engine's default one unless a test gave another (scoped).
class SiteDataStore {
public:
    static std::shared_ptr<web::WebsiteDataStore> current();

    class Override {
    public:
        explicit Override(std::shared_ptr<web::WebsiteDataStore> store);
        ~Override();
        Override(const Override&) = delete;
        Override& operator=(const Override&) = delete;

    private:
        std::shared_ptr<web::WebsiteDataStore> previous_;
    };
};

}  // namespace QVSite
