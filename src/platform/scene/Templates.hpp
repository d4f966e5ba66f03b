#pragma once

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Json.hpp"
#include "platform/scene/GameObject.hpp"

namespace lanefall::platform {

class Component;
class Engine;
class Scene;

// A template that names an unknown node, component or field, or holds a bad value. The
// message says which file and which name.
class TemplateError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The authored values of one component in a template node, and the nodes they refer to.
class ComponentConfig {
  public:
    ComponentConfig(const Json& values, GameObject& root, GameObject& self, std::string_view source,
                    std::string_view component, Scene& scene);

    const Json& Values() const { return values_; }
    bool Has(std::string_view key) const;
    // The running engine, for the game's components (defined with the engine).
    Engine& engine() const;
    GameObject& self() const { return self_; }

    // Reads a field when authored; false when absent. A value of the wrong type fails.
    template <typename T>
    bool Read(std::string_view key, T& out) const {
        auto it = values_.find(key);
        if (it == values_.end()) return false;
        try {
            out = it->template get<T>();
        } catch (const std::exception& e) {
            Fail("field '" + std::string(key) + "': " + e.what());
        }
        return true;
    }

    // A node of the template by its path from the template's root ("Buttons/Play"; "" is the
    // root itself).
    GameObject& Node(std::string_view path) const;
    // The nodes named by a field holding a path or an array of paths; empty when absent.
    std::vector<GameObject*> Nodes(std::string_view key) const;
    // The node a field names; a field left out fails.
    GameObject& RequiredNode(std::string_view key) const;
    // The transforms of the nodes a field names; empty when absent.
    std::vector<Transform*> Transforms(std::string_view key) const;

    // The element T (a text, an image, a slider...) on the node a field names; a field left out,
    // or a node without one, fails. `what` names the element in the message.
    template <typename T>
    T& RequiredElement(std::string_view key, std::string_view what) const {
        std::string path;
        if (!Read(key, path)) Fail(std::string(key) + " is required");
        T* element = Node(path).GetComponent<T>();
        if (element == nullptr)
            Fail(std::string(key) + " '" + path + "' has no " + std::string(what));
        return *element;
    }
    // The element T on each node a field names; a node without one fails.
    template <typename T>
    std::vector<T*> Elements(std::string_view key, std::string_view what) const {
        std::vector<T*> out;
        for (GameObject* node : Nodes(key)) {
            T* element = node->GetComponent<T>();
            if (element == nullptr)
                Fail(std::string(key) + " '" + node->Name() + "' has no " + std::string(what));
            out.push_back(element);
        }
        return out;
    }

    [[noreturn]] void Fail(const std::string& what) const;

  private:
    const Json& values_;
    GameObject& root_;
    GameObject& self_;
    std::string source_;
    std::string component_;
    Scene& scene_;
};

// Component types a template may name, by class name.
class ComponentRegistry {
  public:
    using Factory = std::function<std::unique_ptr<Component>()>;

    template <typename T>
    void Register(std::string name) {
        factories_[std::move(name)] = [] { return std::make_unique<T>(); };
    }
    void Register(std::string name, Factory factory) {
        factories_[std::move(name)] = std::move(factory);
    }
    bool Has(std::string_view name) const { return factories_.find(name) != factories_.end(); }
    std::unique_ptr<Component> Create(std::string_view name) const;

  private:
    std::map<std::string, Factory, std::less<>> factories_;
};

// Builds scene objects from node trees:
//   { "name", "active", "rect": {"pos", "size"}, "position", "scale", "rotation",
//     "components": { "<Class>": { fields } }, "children": [ nodes ] }
// Other node members are handled by registered node keys (the UI elements add theirs).
// Every component of the tree is created first, then configured, then given OnCreate, so a
// component may refer to any node or component of its template.
class TemplateLoader {
  public:
    using NodeKey = std::function<void(GameObject& object, const Json& value)>;

    explicit TemplateLoader(Scene& scene);

    ComponentRegistry& Components() { return components_; }
    // A handler for an extra node member; it throws TemplateError (or any exception) on a bad
    // value and the loader adds the file and node to the message.
    void AddNodeKey(std::string key, NodeKey handler);

    // source names the template in error messages (usually its file).
    // Nodes nested deeper than this are refused: no menu needs them, and building them would
    // recurse that deep.
    static constexpr int kMaxNodeDepth = 64;
    GameObject& Instantiate(const Json& node, Transform* parent, std::string_view source);

  private:
    struct Pending {
        GameObject* object;
        Component* component;
        const Json* values;
        std::string name;
    };
    void applyMember(GameObject& object, const Json& node, const std::string& key,
                     std::string_view source, const std::string& path);
    void addComponents(GameObject& object, const Json& components, std::string_view source,
                       const std::string& path, std::vector<Pending>& pending);
    GameObject& build(const Json& node, Transform* parent, std::string_view source,
                      const std::string& path, std::vector<Pending>& pending,
                      std::vector<GameObject*>& built, int depth = 1);

    Scene& scene_;
    ComponentRegistry components_;
    std::map<std::string, NodeKey, std::less<>> nodeKeys_;
};

}  // namespace lanefall::platform
