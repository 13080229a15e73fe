// An XML document, read by both XML readers: the library's own tree, which is walked and written back out, and
// the host's reader, which takes it as a session configuration.

#include "FuzzHost.h"

#include "base/XmlTag.h"
#include "host/MurOvinConfigXmlStore.h"
#include <ovin/host/MurOvinConfiguration.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace Ovin;

void walk(xmltag* tag, int depth)
{
    for (xmltag* child = tag->first_child; child != nullptr && depth < kXmlMaximumDepth; child = child->next_ordered) {
        if (child->name != nullptr) {
            (void)xmltag_attr(child, child->name);
            (void)xmltag_child(tag, child->name);
            (void)xmltag_idx(child, 1);
        }
        walk(child, depth + 1);
    }
}

void readTree(const std::uint8_t* data, std::size_t size)
{
    // The parser writes into its text, which must outlive the tree; exactly the input's bytes, so that a read
    // past them is seen.
    std::vector<char> text(data, data + size);
    xmltag* root = xmltag_parse_str(text.data(), text.size());
    if (root == nullptr)
        return;
    walk(root, 0);
    (void)xmltag_pi(root, "xml-stylesheet");
    std::free(xmltag_toxml(root));
    xmltag_free(root);
}

void readConfigurationFile(const std::uint8_t* data, std::size_t size)
{
    const Fuzz::InputFile input(".xml", data, size);
    const std::wstring path(input.path().begin(), input.path().end());
    MurOvinConfiguration* configuration = MurOvinConfiguration::Create();
    Fuzz::tolerated([&] { MurOvinHost::readConfiguration(configuration, path.c_str()); });
    configuration->Release();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20))
        return 0;
    readTree(data, size);
    readConfigurationFile(data, size);
    return 0;
}
