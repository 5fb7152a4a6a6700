#pragma once

namespace QVSite {

// The four actions of the More menu, one per row.
class PopoverDelegate {
public:
    virtual ~PopoverDelegate() = default;
    virtual void popoverHome() = 0;
    virtual void popoverRefresh() = 0;
    virtual void popoverShare() = 0;
    virtual void popoverSetting() = 0;
};

}  // namespace QVSite
