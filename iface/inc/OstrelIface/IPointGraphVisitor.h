#pragma once

#include "OstrelUtil/Interface.h"

namespace Ostrel {

class PointGraph;

class IPointGraphVisitor : public IComponent<IPointGraphVisitor> {
public:
    /// May change the graph.
    virtual void visit(PointGraph& graph) = 0;
};

} // namespace Ostrel
