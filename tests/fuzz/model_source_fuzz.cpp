// Fuzz entry of a model source as dddc compiles it (docs/model-source.md): the input is
// the source file's text. It is no JSON text, or it compiles into a model file (and its
// base file), or it is refused with the place in the source and the reason; nothing else
// leaves the compiler.
#include <cstddef>
#include <cstdlib>
#include <string>

#include "model_compiler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const dddc::Json json = dddc::Json::parse(text, nullptr, false);
    if (json.is_discarded())
        return 0;
    try {
        const dddc::CompiledPair pair = dddc::compile_model(json);
        if (pair.model.empty() || (pair.hasBase && pair.base.empty()))
            std::abort(); // a compiled model has its bytes
    } catch (const dddc::SourceError& e) {
        if (e.message.empty())
            std::abort(); // a refusal says why
    } catch (const dddc::Json::exception&) {
        // dddc reports these as the source's fault too
    }
    return 0;
}
