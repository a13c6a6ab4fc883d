# cmake -DNAMESPACE=ns -DOUT_CPP=f.cpp -DOUT_H=f.h -DFILES="a;b" -P GenerateBinaryResources.cmake
# Writes the same API that JUCE's binary-data tool produces (juceaide is not usable here):
#   ns::<Name>_<ext>, ns::<Name>_<ext>Size, ns::namedResourceList, ns::originalFilenames,
#   ns::getNamedResource, ns::getNamedResourceOriginalFilename.
set(body "")
set(decls "")
set(names "")
set(originals "")
set(lookups "")
set(count 0)
foreach(f IN LISTS FILES)
    get_filename_component(original "${f}" NAME)
    string(REPLACE "." "_" ident "${original}")
    string(REGEX REPLACE "[^A-Za-z0-9_]" "" ident "${ident}")
    file(READ "${f}" hex HEX)
    string(LENGTH "${hex}" hexlen)
    math(EXPR size "${hexlen} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REGEX REPLACE "((0x..,){20})" "\\1\n" bytes "${bytes}")
    string(APPEND body "static const unsigned char temp_${ident}[] = {\n${bytes}0 };\nconst char* ${ident} = (const char*) temp_${ident};\n\n")
    string(APPEND decls "    extern const char* ${ident};\n    const int ${ident}Size = ${size};\n\n")
    string(APPEND names "    \"${ident}\",\n")
    string(APPEND originals "    \"${original}\",\n")
    string(APPEND lookups "    if (std::strcmp (resourceNameUTF8, \"${ident}\") == 0) { numBytes = ${size}; return ${ident}; }\n")
    math(EXPR count "${count} + 1")
endforeach()

file(WRITE "${OUT_H}" "// Generated file: embedded binary resources.\n#pragma once\n\nnamespace ${NAMESPACE}\n{\n${decls}    const int namedResourceListSize = ${count};\n    extern const char* namedResourceList[];\n    extern const char* originalFilenames[];\n\n    // Bytes of the resource with this identifier, or nullptr (numBytes 0).\n    const char* getNamedResource (const char* resourceNameUTF8, int& numBytes);\n    // Name of the file the resource with this identifier was made from, or nullptr.\n    const char* getNamedResourceOriginalFilename (const char* resourceNameUTF8);\n} // namespace ${NAMESPACE}\n")
file(WRITE "${OUT_CPP}" "// Generated file: embedded binary resources.\n#include \"${NAMESPACE}.h\"\n#include <cstring>\n\nnamespace ${NAMESPACE}\n{\n${body}const char* namedResourceList[] = {\n${names}};\n\nconst char* originalFilenames[] = {\n${originals}};\n\nconst char* getNamedResource (const char* resourceNameUTF8, int& numBytes)\n{\n    if (resourceNameUTF8 != nullptr)\n    {\n${lookups}    }\n    numBytes = 0;\n    return nullptr;\n}\n\nconst char* getNamedResourceOriginalFilename (const char* resourceNameUTF8)\n{\n    for (int i = 0; i < namedResourceListSize; ++i)\n        if (resourceNameUTF8 != nullptr && std::strcmp (namedResourceList[i], resourceNameUTF8) == 0)\n            return originalFilenames[i];\n    return nullptr;\n}\n} // namespace ${NAMESPACE}\n")
