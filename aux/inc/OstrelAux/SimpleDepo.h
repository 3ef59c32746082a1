/*
 * Stores depositions and lists of them behind their interfaces, as values set once at
 * construction. Position, time, charge and extents are returned unchanged, in whatever units the
 * maker used.
 */
#pragma once

#include "OstrelIface/IDepoSet.h"

#include <utility>

namespace Ostrel::Aux {

class SimpleDepo : public IDepo {
public:
    SimpleDepo(const Point& pos, double time, double charge, double extent_long = 0, double extent_tran = 0)
        : m_pos(pos), m_time(time), m_charge(charge), m_extent_long(extent_long), m_extent_tran(extent_tran)
    {
    }

    const Point& pos() const override { return m_pos; }
    double time() const override { return m_time; }
    double charge() const override { return m_charge; }
    double extent_long() const override { return m_extent_long; }
    double extent_tran() const override { return m_extent_tran; }

private:
    Point m_pos;
    double m_time;
    double m_charge;
    double m_extent_long;
    double m_extent_tran;
};

class SimpleDepoSet : public IDepoSet {
public:
    // The list is moved into a shared constant vector once, so each `depos()` call gives the same
    // list without copying it, and a reader may keep it after the set is gone.
    SimpleDepoSet(int ident, IDepo::vector depos)
        : m_ident(ident), m_depos(std::make_shared<const IDepo::vector>(std::move(depos)))
    {
    }

    int ident() const override { return m_ident; }
    IDepo::shared_vector depos() const override { return m_depos; }

private:
    int m_ident;
    IDepo::shared_vector m_depos;
};

} // namespace Ostrel::Aux
