#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <iterator>
#include <memory>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/ManagerParent.hpp"

namespace lanefall {

// A collection whose elements are Ts: a vector, an array, a span, a deque... (Written with
// begin and end: the web build's standard library has no ranges.)
template <typename R, typename T>
concept RangeOf = requires(R& r) {
    std::begin(r) != std::end(r);
    { *std::begin(r) } -> std::convertible_to<const T&>;
} && std::same_as<std::remove_cvref_t<decltype(*std::begin(std::declval<R&>()))>, T>;

// The pool of short-lived lists, dictionaries and small objects. Takes are keyed by a type the
// caller passes (usually the element type: typeid(Color) for a list of colours).
//
// Giving back never stores anything: holders keep using what they gave back (menus keep their
// tokens and transform arrays for the whole run), so a pool that handed those out again would
// let one menu rewrite another's token. Every take therefore yields a new collection and every
// GetGarbaClass a new object; the only lasting effect is one empty entry per key.
class GarbageManager : public ManagerParent {
  public:
    // An empty list of T.
    template <typename T>
    std::vector<T> ReInitList(std::type_index thisType) {
        return getListGarbage<T>(thisType);
    }

    // A new list holding the elements of copy, in order.
    template <typename T, RangeOf<T> R>
    std::vector<T> ReInitList(std::type_index thisType, R&& copy) {
        return getListGarbage<T>(thisType, std::forward<R>(copy));
    }

    // An empty list of T with room for length elements.
    template <typename T>
    std::vector<T> ReInitList(std::type_index thisType, std::size_t length) {
        return getListGarbage<T>(thisType, length);
    }

    // An empty dictionary from T to T2. Dict may name another map type (one that keeps
    // insertion order, say) with the same key and value types.
    template <typename T, typename T2, typename Dict = std::unordered_map<T, T2>>
    Dict ReInitDict(std::type_index thisType) {
        return getDictionnaryGarbage<T, T2, Dict>(thisType);
    }

    // A new T built by its no-argument constructor; thisType is only the key.
    template <std::default_initializable T>
    std::shared_ptr<T> GetGarbaClass(std::type_index thisType) {
        // The list taken is always empty, so there is never a spare object to hand out.
        getListGarbage<std::shared_ptr<T>>(thisType);
        return std::make_shared<T>();
    }

    // Gives an object back, keyed by its runtime type. The holder keeps its object unchanged.
    template <typename T>
    void AddGarbageClass(const std::shared_ptr<T>& thisClass) {
        if (thisClass == nullptr) return;
        getListGarbage<std::shared_ptr<T>>(typeid(*thisClass));
    }
    template <typename T>
    void AddGarbageClass(const T& thisClass) {
        static_assert(!std::is_pointer_v<T>, "give back the object, not a pointer to it");
        getListGarbage<std::shared_ptr<T>>(typeid(thisClass));
    }

    // Whether a take or give-back has used this key yet.
    bool HasEntry(std::type_index thisType) const;
    std::size_t EntryCount() const;

  protected:
    void InitializeManager() override;

  private:
    // A key's stack of spare collections, typed by what the key was first used with.
    struct Spares {
        virtual ~Spares() = default;
    };
    template <typename C>
    struct SparesOf final : Spares {
        std::vector<C> items;  // the back is the top
    };

    // A cleared spare of kind C for this key, or a new C. A key taken with another kind than
    // the first time keeps its first stack; that take just gets a new C.
    template <typename C>
    C takeSpare(std::type_index key) {
        auto [entry, added] = garbageList.try_emplace(key);
        if (added) entry->second = std::make_unique<SparesOf<C>>();
        auto* spares = dynamic_cast<SparesOf<C>*>(entry->second.get());
        if (spares == nullptr || spares->items.empty()) return C{};
        C spare = std::move(spares->items.back());
        spares->items.pop_back();
        spare.clear();
        return spare;
    }

    template <typename T>
    std::vector<T> getListGarbage(std::type_index thisType) {
        return takeSpare<std::vector<T>>(thisType);
    }

    template <typename T, RangeOf<T> R>
    std::vector<T> getListGarbage(std::type_index thisType, R&& copy) {
        auto list = takeSpare<std::vector<T>>(thisType);
        if constexpr (requires { std::size(copy); }) list.reserve(std::size(copy));
        std::copy(std::begin(copy), std::end(copy), std::back_inserter(list));
        return list;
    }

    template <typename T>
    std::vector<T> getListGarbage(std::type_index thisType, std::size_t length) {
        auto list = takeSpare<std::vector<T>>(thisType);
        // A reused list may be larger than asked.
        list.shrink_to_fit();
        list.reserve(length);
        return list;
    }

    template <typename T, typename T2, typename Dict>
    Dict getDictionnaryGarbage(std::type_index thisType) {
        return takeSpare<Dict>(thisType);
    }

    std::unordered_map<std::type_index, std::unique_ptr<Spares>> garbageList;
};

}  // namespace lanefall
