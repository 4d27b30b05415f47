/*
 * Turns a ContactSpec into contact XML and moves text to and from disk byte for byte. ContactXml
 * nests the names, the company and the numbers in their collections, and WriteText stores the
 * result where a test wants it. Values go in as they are, so a spec holding & or < must carry them
 * already escaped.
 */
#pragma once
// Builds ".contact" files for tests: names, company and number nodes with labels in file order.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

struct NumberNode {
    std::vector<std::string> labels;  // in file order
    std::string number;               // "-" leaves "/Number" out
    std::string alternate;
};

struct ContactSpec {
    std::string given, family, formatted, company;
    std::vector<NumberNode> numbers;
};

// An empty value gives no element at all, so a test reads a missing node rather than an empty one.
inline std::string Element(const std::string& name, const std::string& value) {
    return value.empty() ? std::string() : "<c:" + name + ">" + value + "</c:" + name + ">";
}

inline std::string ContactXml(const ContactSpec& c, const std::string& guid = "") {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<c:contact c:Version=\"1\" xmlns:c=\"http://schemas.microsoft.com/Contact\">\n";
    if (!guid.empty()) xml += "<c:ContactIDCollection><c:ContactID><c:Value>" + guid + "</c:Value></c:ContactID></c:ContactIDCollection>\n";
    // The name collection is written even when all three names are empty, which is how a nameless
    // contact is made.
    xml += "<c:NameCollection><c:Name>" + Element("FormattedName", c.formatted) + Element("GivenName", c.given) +
           Element("FamilyName", c.family) + "</c:Name></c:NameCollection>\n";
    if (!c.company.empty())
        xml += "<c:PositionCollection><c:Position>" + Element("Company", c.company) +
               "<c:LabelCollection><c:Label>Business</c:Label></c:LabelCollection></c:Position></c:PositionCollection>\n";
    if (!c.numbers.empty()) {
        xml += "<c:PhoneNumberCollection>";
        for (const NumberNode& n : c.numbers) {
            xml += "<c:PhoneNumber>";
            // Unlike Element, this writes an empty Number node for an empty number; only "-"
            // leaves it out.
            if (n.number != "-") xml += "<c:Number>" + n.number + "</c:Number>";
            xml += Element("Alternate", n.alternate) + "<c:LabelCollection>";
            for (const std::string& l : n.labels) xml += "<c:Label>" + l + "</c:Label>";
            xml += "</c:LabelCollection></c:PhoneNumber>";
        }
        xml += "</c:PhoneNumberCollection>\n";
    }
    return xml + "</c:contact>\n";
}

inline void WriteText(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    // The stream is a temporary, so the file is flushed and closed when this statement ends and
    // can be read straight away.
    std::ofstream(file, std::ios::binary) << text;
}

inline std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
