#pragma once

#include <string>

namespace net {

// The trusted set of the network settings written out as one PEM file, for
// libraries that read their authorities from a file and use it in place of the
// system's (FFmpeg's TLS). Holds the system's authorities too, so that adding
// one authority never takes the others away.
class TrustBundleFile {
public:
    // The file for the trusted set as it is now, written once per change of the
    // set; empty when nothing is trusted beyond the system's authorities or the
    // file cannot be written. Any thread.
    static std::string current();

    // Removes the files written so far; a later current() writes the set again. The
    // program ends without running static destructors, so it calls this on its way out.
    static void removeFiles();
};

}  // namespace net
