#pragma once

// The regression entries of the fuzz corpora (fuzz/corpus/<target>/regression-*): inputs that once
// crashed, hung or were misread, kept as the fuzzers read them. The tests that feed damaged
// documents to the plug-in, the host and the renderer take them from there.

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

#include "TestPaths.h"

namespace qrvtest
{
/** A stored document: the text of a host state or the content of a preset file. */
struct StoredDocument
{
    juce::String name; ///< "<corpus>/<entry>", for messages
    std::string text;
};

/** The document in a corpus entry: a preset file as it is; a host state as the state fuzzer reads
    it (odd first byte: the rest is the text; otherwise a whole blob, the text after 8 bytes). */
inline std::string documentOf (const juce::File& entry)
{
    juce::MemoryBlock data;
    if (! entry.loadFileAsData (data) || data.isEmpty())
        return {};
    const std::string bytes (static_cast<const char*> (data.getData()), data.getSize());
    if (entry.getParentDirectory().getFileName() != "fuzz_state")
        return bytes;
    if ((bytes[0] & 1) != 0)
        return bytes.substr (1);
    return bytes.size() > 8 ? bytes.substr (8) : std::string();
}

/** The documents of every regression entry of the state and preset-file corpora, sorted by name. */
inline std::vector<StoredDocument> regressionDocuments()
{
    std::vector<StoredDocument> documents;
    for (auto* corpus : { "fuzz_state", "fuzz_preset_file" })
    {
        auto entries = juce::File (QRV_FUZZ_CORPUS_DIR)
                           .getChildFile (corpus)
                           .findChildFiles (juce::File::findFiles, false, "regression-*");
        entries.sort();
        for (const auto& entry : entries)
            documents.push_back ({ juce::String (corpus) + "/" + entry.getFileName(), documentOf (entry) });
    }
    return documents;
}

/** The document of one corpus entry ("<corpus>/<entry>"); empty when it cannot be read. */
inline std::string corpusDocument (const juce::String& name)
{
    return documentOf (juce::File (QRV_FUZZ_CORPUS_DIR).getChildFile (name));
}
} // namespace qrvtest
