/*
 * Gives a test its own main bundle by writing an Info.plist into a new temporary folder and
 * pointing the process-wide bundle path there. The constructor takes the current or an empty
 * dictionary, applies the changes, turns the result into XML and switches the path; the destructor
 * switches back and deletes the folder. As the path is shared by the whole process, nested
 * instances must end in reverse order.
 */
#include "support/ScratchBundle.h"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <stdexcept>

#include "foundation/Bundle.h"
#include "foundation/XmlText.h"

namespace testsupport {

namespace {

// Appends one value and calls itself for the members of arrays and dictionaries. Texts and keys
// are escaped, so "&" or "<" in them keeps the XML well formed.
void write(const foundation::PlistValue& value, std::string& out) {
    using Kind = foundation::PlistValue::Kind;
    switch (value.kind()) {
        case Kind::absent:
            break;
        case Kind::text:
            out += "<string>" + foundation::XmlText::escape(*value.text()) + "</string>";
            break;
        case Kind::boolean:
            out += *value.boolean() ? "<true/>" : "<false/>";
            break;
        case Kind::integer:
            out += "<integer>" + std::to_string(*value.integer()) + "</integer>";
            break;
        case Kind::real:
            out += "<real>" + std::to_string(*value.real()) + "</real>";
            break;
        case Kind::array:
            out += "<array>";
            for (const auto& element : *value.array()) write(element, out);
            out += "</array>";
            break;
        case Kind::dictionary:
            out += "<dict>";
            for (const auto& [key, member] : *value.dictionary()) {
                // The key is left out together with its absent value, since a dictionary in a
                // plist must consist of key and value pairs.
                if (member.isAbsent()) continue;
                out += "<key>" + foundation::XmlText::escape(key) + "</key>";
                write(member, out);
            }
            out += "</dict>";
            break;
    }
}

}  // namespace

std::string ScratchBundle::xml(const foundation::PlistValue& value) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">";
    write(value, out);
    return out + "</plist>\n";
}

// Builds the nesting that CFBundleURLTypes has: an array with one dictionary, whose
// CFBundleURLSchemes lists all the schemes.
foundation::PlistValue ScratchBundle::urlSchemes(const std::vector<std::string>& schemes) {
    foundation::PlistValue::Array list;
    for (const auto& scheme : schemes) list.push_back(text(scheme));
    foundation::PlistValue::Dictionary type{{"CFBundleURLSchemes", foundation::PlistValue(std::move(list))}};
    return foundation::PlistValue(foundation::PlistValue::Array{foundation::PlistValue(std::move(type))});
}

ScratchBundle::ScratchBundle(const Changes& changes, Base base) {
    static std::atomic<int> counter{0};
    auto& main = foundation::Bundle::main();
    previous_ = main.path();
    foundation::PlistValue::Dictionary values;
    foundation::PlistValue info = main.infoDictionary();
    if (const auto* dictionary = info.dictionary(); dictionary && base == Base::current) values = *dictionary;
    // A change without a value removes the key; removing one that is not there does nothing.
    for (const auto& [key, value] : changes) {
        if (value) {
            values[key] = *value;
        } else {
            values.erase(key);
        }
    }
    // The process id separates test programs running at once, and the counter separates instances
    // within one, also across threads.
    path_ = std::filesystem::temp_directory_path() /
            ("qv-bundle-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(path_);
    std::ofstream file(path_ / "Info.plist", std::ios::binary);
    file << xml(foundation::PlistValue(std::move(values)));
    // The flush brings a failed write to light before the path is switched, so the main bundle
    // stays as it was when this throws.
    if (!file.flush()) throw std::runtime_error("cannot write the scratch Info.plist");
    foundation::Bundle::setMainPath(path_);
}

ScratchBundle::~ScratchBundle() {
    foundation::Bundle::setMainPath(previous_);
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace testsupport
