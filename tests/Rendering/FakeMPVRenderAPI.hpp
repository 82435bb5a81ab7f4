#pragma once

#include "Playback/Engine/Extensions/MPVScrubCache.hpp"
#include "Rendering/Pipeline/Backend/MPVRenderAPI.hpp"

#include <mpv/render_gl.h>

#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace orvan::test {

// A scripted engine framework for the scrub cache's custom render
// parameters. It records every call with copies of the lists it was handed
// (their lengths are the framework contract's), answers with scripted
// results, and writes scripted elements back into the lists as the
// framework would.
class FakeMPVRenderAPI final : public MPVRenderAPI {
public:
    enum class Call {
        render,
        getInfo,
        setParameter,
    };
    struct Parameter {
        int type = 0;
        bool hasData = false;
        std::vector<double> list {}; // as sent
    };
    struct Record {
        Call call = Call::render;
        mpv_render_context* context = nullptr;
        std::vector<Parameter> parameters {}; // a render's without its terminator
        std::optional<mpv_opengl_fbo> target {};

        std::vector<int> types() const
        {
            std::vector<int> result;
            for (const auto& parameter : parameters)
                result.push_back(parameter.type);
            return result;
        }
        const Parameter* find(int type) const
        {
            for (const auto& parameter : parameters)
                if (parameter.type == type)
                    return &parameter;
            return nullptr;
        }
    };

    // Results by call: render's, and get-info's and set-parameter's by type
    // (0 when unscripted).
    int renderResult = 0;
    std::map<int, int> results {};
    // Elements written back: type -> index -> value.
    std::map<int, std::map<int, double>> writes {};
    // Written into the peak luminance parameter of a float render.
    float peakNits = 0;
    // Runs inside render, after the lists were recorded and before the
    // write-back: where a test draws into the target or moves the pipeline.
    std::function<void(const mpv_opengl_fbo&)> onRender;

    std::vector<Record> records {};

    std::vector<Record> calls(Call call) const
    {
        std::vector<Record> selected;
        for (const auto& record : records)
            if (record.call == call)
                selected.push_back(record);
        return selected;
    }

    int render(mpv_render_context* context, const std::vector<MPVRenderParameter>& parameters) override
    {
        Record record { Call::render, context };
        mpv_opengl_fbo target {};
        for (const auto& parameter : parameters) {
            if (parameter.type == MPV_RENDER_PARAM_OPENGL_FBO) {
                target = *static_cast<mpv_opengl_fbo*>(parameter.data);
                record.target = target;
            }
            record.parameters.push_back(recorded(parameter));
        }
        records.push_back(record);
        if (onRender)
            onRender(target);
        for (const auto& parameter : parameters) {
            if (parameter.type == peakLuminanceParameter)
                *static_cast<float*>(parameter.data) = peakNits;
            else
                writeBack(parameter);
        }
        return renderResult;
    }

    int getInfo(mpv_render_context* context, MPVRenderParameter parameter) override
    {
        return answer(Call::getInfo, context, parameter);
    }

    int setParameter(mpv_render_context* context, MPVRenderParameter parameter) override
    {
        return answer(Call::setParameter, context, parameter);
    }

    static constexpr int peakLuminanceParameter = 10013;

    // How many doubles a custom parameter carries.
    static std::size_t listLength(int type)
    {
        switch (type) {
        case MPVScrubCache::previewParameter:
        case MPVScrubCache::prefetchParameter:
        case MPVScrubCache::orderedPreviewParameter:
        case MPVScrubCache::scrubGOPRetirementParameter:
        case MPVScrubCache::scrubPreviewReadyParameter:
            return 3;
        case MPVScrubCache::scrubDecodeTargetParameter:
            return 7;
        case MPVScrubCache::scrubDecodePlanParameter:
            return 5;
        case MPVScrubCache::scrubDecodePlanResultParameter:
            return 1;
        case MPVScrubCache::scrubReleaseParameter:
            return 2;
        default:
            return 0;
        }
    }

private:
    static Parameter recorded(const MPVRenderParameter& parameter)
    {
        Parameter result { parameter.type, parameter.data != nullptr };
        if (parameter.data) {
            const auto* list = static_cast<const double*>(parameter.data);
            result.list.assign(list, list + listLength(result.type));
        }
        return result;
    }

    void writeBack(const MPVRenderParameter& parameter)
    {
        const auto written = writes.find(parameter.type);
        if (written == writes.end() || !parameter.data)
            return;
        auto* list = static_cast<double*>(parameter.data);
        for (const auto& [index, value] : written->second)
            list[index] = value;
    }

    int answer(Call call, mpv_render_context* context, const MPVRenderParameter& parameter)
    {
        records.push_back({ call, context, { recorded(parameter) } });
        const auto result = results.find(parameter.type);
        const int code = result == results.end() ? 0 : result->second;
        if (code >= 0)
            writeBack(parameter);
        return code;
    }
};

} // namespace orvan::test
