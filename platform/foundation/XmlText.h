#pragma once

#include <string>

namespace foundation {

// Text between the tags of an XML document: the five predefined entities, both ways.
class XmlText {
public:
    // Text made safe to stand between tags.
    static std::string escape(const std::string& text);
    // The text an element holds; an entity other than the five stays as it is. One pass, so
    // that text full of entities costs no more than its length.
    static std::string unescape(const std::string& text);
};

}  // namespace foundation
