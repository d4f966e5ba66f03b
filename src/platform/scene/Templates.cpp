/*
 * Builds a tree of scene objects from a JSON template. The work goes in three passes: build makes
 * the objects, applies their members and attaches components; Instantiate then configures each
 * component; Scene::FinishBuild last runs the OnCreate hooks. Configuring waits for the whole tree
 * because a component may name nodes that come later in the template. Errors are thrown as
 * TemplateError with the source and the node or component at fault, and a failure in the first two
 * passes destroys what was built.
 */
#include "platform/scene/Templates.hpp"

#include "platform/scene/Scene.hpp"

namespace lanefall::platform {

ComponentConfig::ComponentConfig(const Json& values, GameObject& root, GameObject& self,
                                 std::string_view source, std::string_view component, Scene& scene)
    : values_(values),
      root_(root),
      self_(self),
      source_(source),
      component_(component),
      scene_(scene) {}

bool ComponentConfig::Has(std::string_view key) const {
    return values_.is_object() && values_.find(key) != values_.end();
}

GameObject& ComponentConfig::Node(std::string_view path) const {
    // An empty path means the template's root, not the node that carries the component. Other
    // paths start below the root and leave out its name.
    if (path.empty()) return root_;
    Transform* t = root_.transform().Find(path);
    // Fail always throws, so the null pointer is never followed.
    if (t == nullptr) Fail("unknown node '" + std::string(path) + "'");
    return t->gameObject();
}

std::vector<GameObject*> ComponentConfig::Nodes(std::string_view key) const {
    std::vector<GameObject*> out;
    // A missing field gives an empty list, while a field that is present but null fails the type
    // check below.
    if (!Has(key)) return out;
    const Json& v = *values_.find(key);
    if (v.is_string()) {
        out.push_back(&Node(v.get<std::string>()));
        return out;
    }
    if (!v.is_array()) Fail("field '" + std::string(key) + "': expected a node path or an array");
    for (const auto& p : v) {
        if (!p.is_string()) Fail("field '" + std::string(key) + "': expected node paths");
        out.push_back(&Node(p.get<std::string>()));
    }
    return out;
}

GameObject& ComponentConfig::RequiredNode(std::string_view key) const {
    std::string path;
    // Unlike Nodes, a missing field is an error here.
    if (!Read(key, path)) Fail(std::string(key) + " is required");
    return Node(path);
}

std::vector<Transform*> ComponentConfig::Transforms(std::string_view key) const {
    std::vector<Transform*> out;
    for (GameObject* node : Nodes(key)) out.push_back(&node->transform());
    return out;
}

void ComponentConfig::Fail(const std::string& what) const {
    throw TemplateError(source_ + ": component " + component_ + " on '" + self_.Name() +
                        "': " + what);
}

std::unique_ptr<Component> ComponentRegistry::Create(std::string_view name) const {
    auto it = factories_.find(name);
    // Null tells the caller that the name is unknown; addComponents turns that into an error
    // naming the node.
    return it == factories_.end() ? nullptr : it->second();
}

TemplateLoader::TemplateLoader(Scene& scene) : scene_(scene) {}

void TemplateLoader::AddNodeKey(std::string key, NodeKey handler) {
    // A second handler for the same key replaces the first. Built-in members are tried before
    // handlers, and build skips "name", "children" and "components", so a handler under one of
    // those keys is never called.
    nodeKeys_[std::move(key)] = std::move(handler);
}

namespace {
template <typename T>
T readValue(const Json& node, const char* key, std::string_view source, const std::string& path) {
    try {
        // Both a missing member and a value of the wrong type throw here; the catch adds the
        // node's path, which the JSON library doesn't know.
        return node.at(key).get<T>();
    } catch (const std::exception& e) {
        throw TemplateError(std::string(source) + ": node '" + path + "': member '" + key +
                            "': " + e.what());
    }
}
}  // namespace

namespace {
TemplateError nodeError(std::string_view source, const std::string& path, const std::string& what) {
    return TemplateError(std::string(source) + ": node '" + path + "': " + what);
}

void applyRect(Transform& t, const Json& value, std::string_view source, const std::string& path) {
    if (!value.is_object()) throw nodeError(source, path, "'rect' is not an object");
    for (auto r = value.begin(); r != value.end(); ++r) {
        if (r.key() == "pos") {
            Vector2 p = readValue<Vector2>(value, "pos", source, path);
            // A rect sets x and y only; the z already on the transform is kept.
            t.localPosition = {p.x, p.y, t.localPosition.z};
        } else if (r.key() == "size") {
            t.sizeDelta = readValue<Vector2>(value, "size", source, path);
        } else {
            // Unknown members are refused, so a misspelt "size" is reported instead of ignored.
            throw nodeError(source, path, "unknown rect member '" + r.key() + "'");
        }
    }
}

// The members every node may carry; false when the key is none of them.
bool applyBuiltInMember(GameObject& object, const Json& node, const std::string& key,
                        std::string_view source, const std::string& path) {
    // Setting "active" to false here calls no OnDisable: components of an object being built
    // aren't created yet, and refreshActive skips those.
    Transform& t = object.transform();
    if (key == "active")
        object.SetActive(readValue<bool>(node, "active", source, path));
    else if (key == "position")
        t.localPosition = readValue<Vector3>(node, "position", source, path);
    else if (key == "scale")
        t.localScale = readValue<Vector3>(node, "scale", source, path);
    else if (key == "rotation")
        t.localEulerAngles = readValue<Vector3>(node, "rotation", source, path);
    else if (key == "rect")
        applyRect(t, node.at("rect"), source, path);
    else
        return false;
    return true;
}
}  // namespace

void TemplateLoader::applyMember(GameObject& object, const Json& node, const std::string& key,
                                 std::string_view source, const std::string& path) {
    if (applyBuiltInMember(object, node, key, source, path)) return;
    auto handler = nodeKeys_.find(key);
    if (handler == nodeKeys_.end()) throw nodeError(source, path, "unknown member '" + key + "'");
    try {
        handler->second(object, node.at(key));
    } catch (const TemplateError&) {
        // Passed on unchanged, as it already carries its own message; wrapping it would add the
        // source and node a second time.
        throw;
    } catch (const std::exception& e) {
        throw nodeError(source, path, "member '" + key + "': " + e.what());
    }
}

void TemplateLoader::addComponents(GameObject& object, const Json& components,
                                   std::string_view source, const std::string& path,
                                   std::vector<Pending>& pending) {
    if (!components.is_object()) throw nodeError(source, path, "'components' is not an object");
    for (auto c = components.begin(); c != components.end(); ++c) {
        std::unique_ptr<Component> made = components_.Create(c.key());
        if (!made) throw nodeError(source, path, "unknown component '" + c.key() + "'");
        // The object is still marked as building, so this attaches the component without running
        // OnCreate.
        Component& added = object.AddComponent(std::move(made));
        // Holds pointers into the template's JSON, which must stay in place until Instantiate has
        // configured the components.
        pending.push_back({&object, &added, &c.value(), c.key()});
    }
}

GameObject& TemplateLoader::build(const Json& node, Transform* parent, std::string_view source,
                                  const std::string& parentPath, std::vector<Pending>& pending,
                                  std::vector<GameObject*>& built, int depth) {
    // The recursion takes stack for each level, so the depth is limited before anything is made
    // for this node.
    if (depth > kMaxNodeDepth)
        throw TemplateError(std::string(source) + ": node under '" + parentPath +
                            "' is nested deeper than " + std::to_string(kMaxNodeDepth) + " levels");
    if (!node.is_object())
        throw TemplateError(std::string(source) + ": node under '" + parentPath +
                            "' is not an object");
    // The node's own path isn't known until its name is read, so an error in the name is reported
    // under the parent's path.
    std::string name = node.contains("name")
                           ? readValue<std::string>(node, "name", source, parentPath)
                           : std::string("Node");
    // A node "Title" under "Menu" gets the path "Menu/Title"; one without a name gets "Menu/Node".
    std::string path = parentPath.empty() ? name : parentPath + "/" + name;

    GameObject& object = scene_.CreateObject(name, parent);
    // Must come before any component is attached, or its OnCreate would run before it is
    // configured.
    scene_.BeginBuild(object);
    // A parent is listed before its children, so the first entry is the root that Instantiate
    // destroys on failure.
    built.push_back(&object);

    for (auto it = node.begin(); it != node.end(); ++it) {
        const std::string& key = it.key();
        if (key == "name" || key == "children" || key == "components") continue;
        applyMember(object, node, key, source, path);
    }
    // Components and children come after the loop, so the node's own members are applied first
    // whatever their order in the JSON.
    if (auto comps = node.find("components"); comps != node.end())
        addComponents(object, *comps, source, path, pending);
    if (auto kids = node.find("children"); kids != node.end()) {
        if (!kids->is_array()) throw nodeError(source, path, "'children' is not an array");
        for (const auto& child : *kids)
            build(child, &object.transform(), source, path, pending, built, depth + 1);
    }
    return object;
}

GameObject& TemplateLoader::Instantiate(const Json& node, Transform* parent,
                                        std::string_view source) {
    std::vector<Pending> pending;
    std::vector<GameObject*> built;
    GameObject* root = nullptr;
    try {
        root = &build(node, parent, source, "", pending, built);
        // Parents are configured before their children, in the order build attached the
        // components.
        for (const Pending& p : pending) {
            ComponentConfig config(*p.values, *root, *p.object, source, p.name, scene_);
            p.component->Configure(config);
        }
    } catch (...) {
        // Leave no half-built tree behind.
        if (!built.empty()) {
            // The list is empty when the top node itself was refused before an object was made.
            // Otherwise destroying the first entry takes the rest with it, and since no component
            // was created yet, none gets OnDisable or OnDestroy.
            for (GameObject* o : built) o->building_ = false;
            scene_.Destroy(*built.front());
        }
        throw;
    }
    // Reached only once each component is configured, so an OnCreate hook can rely on the authored
    // values of the whole tree.
    scene_.FinishBuild(*root);
    return *root;
}

}  // namespace lanefall::platform
