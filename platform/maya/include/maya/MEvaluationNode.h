#pragma once

#include <maya/MObject.h>

// The evaluation manager's view of a node during parallel evaluation.
class MEvaluationNode {
public:
    explicit MEvaluationNode(const MObject& node) : node_(node) {}
    MObject dependencyNode() const { return node_; }

private:
    MObject node_;
};
