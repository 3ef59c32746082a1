#pragma once

#include "OstrelIface/ISliceFrame.h"
#include "OstrelIface/IStripeSet.h"

#include <memory_resource>
#include <utility>

namespace Ostrel::Img::Data {

// Each of these is filled by its maker and then handed on as a pointer to const.

class Slice : public ISlice {
public:
    Slice(IFrame::pointer frame, int ident, double start, double span);

    /// Adds to the channel's entry, the uncertainties in quadrature.
    void sum(const IChannel::pointer& channel, const value_t& value);

    /// The channel's entry, made as 0 if it has none: many additions to it need only this one search.
    value_t& entry(const IChannel::pointer& channel) { return m_activity[channel]; }

    /// Replaces the channel's entry.
    void assign(const IChannel::pointer& channel, const value_t& value);

    /// Makes room for this many entries besides those it has.
    void expect(size_t nmore);

    /// Takes the other's entries for the channels that have none here.
    void merge(const ISlice::pointer& other);

    IFrame::pointer frame() const override { return m_frame; }
    int ident() const override { return m_ident; }
    double start() const override { return m_start; }
    double span() const override { return m_span; }
    const map_t& activity() const override { return m_activity; }

private:
    IFrame::pointer m_frame;
    /// A frame's slices have a million entries between them. Here those of one slice lie side by side, and
    /// are freed at once.
    std::pmr::monotonic_buffer_resource m_arena;
    map_t m_activity{&m_arena};
    int m_ident;
    double m_start;
    double m_span;
};

class SliceFrame : public ISliceFrame {
public:
    SliceFrame(ISlice::vector slices, int ident, double time)
        : m_slices(std::move(slices)), m_ident(ident), m_time(time)
    {
    }

    int ident() const override { return m_ident; }
    double time() const override { return m_time; }
    const ISlice::vector& slices() const override { return m_slices; }

private:
    ISlice::vector m_slices;
    int m_ident;
    double m_time;
};

class Stripe : public IStripe {
public:
    explicit Stripe(int ident) : m_ident(ident) {}

    void append(const IChannel::pointer& channel, float value) { m_values.emplace_back(channel, value); }

    int ident() const override { return m_ident; }
    const vector_t& values() const override { return m_values; }

private:
    int m_ident;
    vector_t m_values;
};

class StripeSet : public IStripeSet {
public:
    explicit StripeSet(int ident) : m_ident(ident) {}

    void push_back(IStripe::pointer stripe) { m_stripes.push_back(std::move(stripe)); }
    size_t size() const { return m_stripes.size(); }

    int ident() const override { return m_ident; }
    const IStripe::vector& stripes() const override { return m_stripes; }

private:
    int m_ident;
    IStripe::vector m_stripes;
};

} // namespace Ostrel::Img::Data
