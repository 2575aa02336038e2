#pragma once
// The input pin of a renderer filter. The base pin keeps the connection and the streaming checks
// (flushing, stopped, runtime error); what the samples mean is the renderer's, so every call that
// passes those checks goes on to the renderer that owns the pin.
//
// Threads as CBaseInputPin: Receive and EndOfStream on the upstream pin's delivery thread;
// connection, BeginFlush and EndFlush on the application thread. The renderer guards its own state.
#include <mutex>

#include "platform/graph/base_pin.h"

template <class Renderer>
class CRendererInputPin : public CBaseInputPin {
public:
    CRendererInputPin(const wchar_t* object_name, Renderer* renderer, std::recursive_mutex* lock,
                      const wchar_t* pin_name)
        : CBaseInputPin(object_name, renderer, lock, nullptr, pin_name), renderer_(renderer) {}

    HRESULT CheckMediaType(const CMediaType* mt) override { return renderer_->CheckMediaType(mt); }
    HRESULT SetMediaType(const CMediaType* mt) override {
        HRESULT hr = CBaseInputPin::SetMediaType(mt);
        if (SUCCEEDED(hr)) hr = renderer_->SetMediaType(mt);
        return hr;
    }
    HRESULT Receive(IMediaSample* sample) override {
        const HRESULT hr = CBaseInputPin::Receive(sample);
        if (hr != S_OK) return hr;
        return renderer_->Receive(sample);
    }
    HRESULT EndOfStream() override {
        const HRESULT hr = CheckStreaming();
        if (hr != S_OK) return hr;
        return renderer_->EndOfStream();
    }
    HRESULT BeginFlush() override {
        CBaseInputPin::BeginFlush();
        return renderer_->BeginFlush();
    }
    HRESULT EndFlush() override {
        renderer_->EndFlush();
        return CBaseInputPin::EndFlush();
    }

protected:
    Renderer* renderer_;
};
