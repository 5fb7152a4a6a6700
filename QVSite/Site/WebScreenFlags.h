#pragma once

namespace QVSite {

// Shell-wide, main thread only. Set once a page of the run has been shown; never set back.
inline bool firstPageShown = false;
// True at launch; cleared by the first site screen that looks up the remote notice.
inline bool noticeNotYetRequested = true;

}  // namespace QVSite
