#pragma once
// What the scene tree asks of the registration windows, answered on top of
// the program's other model window hooks: "Register with Objects" opens the
// Viewpoint Registration dialog on a viewpoint, a viewpoint that goes is
// dropped by it, and a model report just written opens in the report
// viewer.

#include <string>

class RotVkNode;

// The shared table (made on first use) opened on viewpoint: 0 when shown,
// -1 when its dialog could not be made.
int showViewpointRegistration(RotVkNode& viewpoint, const std::string& modelName, int borderColour);
// The table drops the viewpoint when it works on it.
void forgetViewpointRegistrationNode(const RotVkNode* node);
// The table and the report viewer go (shut-down).
void closeRegistrationWindows();

template <class Hooks> class RegistrationHooksOn : public Hooks {
public:
    int showViewpointRegistration(RotVkNode& node, const std::string& modelName, int borderColour) override
    {
        return ::showViewpointRegistration(node, modelName, borderColour);
    }
    void registrationForgetNode(RotVkNode* node) override { forgetViewpointRegistrationNode(node); }
    void showModelReport(const std::string& path) override;
};

void showRegistrationReport(const std::string& path);

template <class Hooks> void RegistrationHooksOn<Hooks>::showModelReport(const std::string& path)
{
    showRegistrationReport(path);
}
