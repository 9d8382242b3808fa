/*
 * Function set for numeric attributes: it creates a single-value or colour attribute, then sets
 * that attribute's limits, default and colour flag.
 */
#pragma once

#include <maya/MFnAttribute.h>
#include <maya/MFnNumericData.h>

class MFnNumericAttribute : public MFnAttribute {
public:
    MFnNumericAttribute() = default;
    // Attaches to an existing attribute; status is filled in by the base constructor.
    explicit MFnNumericAttribute(const MObject& attribute, MStatus* status = nullptr)
        : MFnAttribute(attribute, status) {}

    MObject create(const MString& longName, const MString& shortName, MFnNumericData::Type type,
                   double defaultValue = 0.0, MStatus* status = nullptr);
    // Three-float colour with children <name>R, <name>G, <name>B.
    MObject createColor(const MString& longName, const MString& shortName, MStatus* status = nullptr);

    MStatus setMin(double value);
    MStatus setMax(double value);
    MStatus setDefault(double a);
    // The default for an attribute that holds two floats.
    MStatus setDefault(float a, float b);
    MStatus setUsedAsColor(bool state);
};
