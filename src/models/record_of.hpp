#pragma once
// A record declared once over its C++ struct: each field is a row of name, member,
// presence and documentation. The row's member type gives the field's kind (an optional
// member makes it nullable) and the struct's own initialiser gives its default, so the
// validator's declaration, reading into the struct and writing from it all come from the
// same table. Adding a field is adding a member and its row.
//
//     static const RecordOf<ExportRequest> request{
//         "ExportRequest",
//         {
//             {"project_dir", &ExportRequest::project_dir, Presence::Required},
//             {"include_ignored", &ExportRequest::include_ignored},
//         },
//     };
//     ExportRequest body = request.read(validate(request, value));
#include "models/record.hpp"
#include "models/record_checks.hpp"

#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>

namespace orvane::models {

enum class Presence {
    Defaulted,  // an absent field takes the struct's initial value
    Required,   // an absent field is a "missing" problem
};

// A JSON object whose every value is itself an object (entries by name, like the albums).
struct ObjectMap {
    json::Object entries;
};

namespace detail {

// How a member type maps onto a field kind, and how its value is read and written.
template <class M>
struct Column;

template <>
struct Column<std::string> {
    static constexpr Kind kind = Kind::Text;
    static std::string read(json::Value&& value, const Place&) { return std::string(value.get_string()); }
    static json::Value write(std::string&& member) { return json::Value(member); }
};

template <>
struct Column<bool> {
    static constexpr Kind kind = Kind::Flag;
    static bool read(json::Value&& value, const Place&) { return value.get_bool(); }
    static json::Value write(bool member) { return json::Value(member); }
};

template <>
struct Column<double> {
    static constexpr Kind kind = Kind::Number;
    static double read(json::Value&& value, const Place&) { return value.to_number<double>(); }
    static json::Value write(double member) { return json::Value(member); }
};

template <>
struct Column<std::int64_t> {
    static constexpr Kind kind = Kind::Integer;
    static std::int64_t read(json::Value&& value, const Place&) { return value.to_number<std::int64_t>(); }
    static json::Value write(std::int64_t member) { return json::Value(member); }
};

template <>
struct Column<json::Object> {
    static constexpr Kind kind = Kind::Object;
    static json::Object read(json::Value&& value, const Place&) { return std::move(value.get_object()); }
    static json::Value write(json::Object&& member) { return json::Value(std::move(member)); }
};

template <>
struct Column<json::Value> {
    static constexpr Kind kind = Kind::Any;
    static json::Value read(json::Value&& value, const Place&) { return std::move(value); }
    static json::Value write(json::Value&& member) { return std::move(member); }
};

template <>
struct Column<ObjectMap> {
    static constexpr Kind kind = Kind::Object;
    static ObjectMap read(json::Value&& value, const Place& place) {
        require_object_values(value.get_object(), place);
        return {std::move(value.get_object())};
    }
    static json::Value write(ObjectMap&& member) { return json::Value(std::move(member.entries)); }
};

template <class M>
struct Column<std::optional<M>> {
    static constexpr Kind kind = Column<M>::kind;
    static std::optional<M> read(json::Value&& value, const Place& place) {
        if (value.is_null()) return std::nullopt;
        return Column<M>::read(std::move(value), place);
    }
    static json::Value write(std::optional<M>&& member) {
        return member ? Column<M>::write(std::move(*member)) : json::Value(nullptr);
    }
};

template <class M>
constexpr bool is_optional = false;
template <class M>
constexpr bool is_optional<std::optional<M>> = true;

}  // namespace detail

template <class T>
class RecordOf;

//! One row of a record's table: the validator's field, and its member's reading and writing.
template <class T>
struct FieldOf {
    //! A field of a member whose type has a column: text, flag, number, integer, object, any
    //! value, ObjectMap, or an optional one of these (which makes the field nullable).
    template <class M>
    FieldOf(std::string name, M T::*member, Presence presence = Presence::Defaulted, std::string documentation = {},
            std::vector<std::string> choices = {})
        : field{std::move(name), detail::Column<M>::kind, detail::is_optional<M>,
                default_of(member, presence), std::move(documentation), std::move(choices)},
          read([member](T& record, json::Value&& value, const Place& place) {
              record.*member = detail::Column<M>::read(std::move(value), place);
          }),
          write([member](T& record) { return detail::Column<M>::write(std::move(record.*member)); }) {}

    //! A list of nested records, each checked against `items` once the flat fields are
    //! valid; a problem's `loc` names the item's position and field. Required unless
    //! `presence` says otherwise, when a missing list is an empty one.
    template <class I>
    FieldOf(std::string name, std::vector<I> T::*member, const RecordOf<I>& items, std::string documentation = {},
            Presence presence = Presence::Required)
        : field{std::move(name), Kind::Any, false,
                presence == Presence::Required ? std::nullopt : std::optional<json::Value>(json::Array()),
                std::move(documentation), {}},
          read([member, &items](T& record, json::Value&& value, const Place& place) {
              for (json::Value& item : validated_list(value, items, place))
                  (record.*member).push_back(items.read(std::move(item.get_object())));
          }),
          write([member, &items](T& record) {
              json::Array list;
              for (I& item : record.*member) list.emplace_back(items.write(std::move(item)));
              return json::Value(std::move(list));
          }) {}

    Field field;
    std::function<void(T&, json::Value&&, const Place&)> read;
    std::function<json::Value(T&)> write;

private:
    template <class M>
    static std::optional<json::Value> default_of(M T::*member, Presence presence) {
        if (presence == Presence::Required) return std::nullopt;
        T initial{};
        return detail::Column<M>::write(std::move(initial.*member));
    }
};

//! A record's table over its struct T. It is the validator's Record as well, so a request
//! or a stored file is validated against it and then read into a T.
template <class T>
class RecordOf : public Record {
public:
    RecordOf(std::string name, std::vector<FieldOf<T>> rows) : Record{std::move(name), shapes(rows)}, rows_(std::move(rows)) {}

    //! The struct of a validated object (validate()'s answer); the nested checks of lists
    //! and object maps raise ValidationFailure with the problems' full places.
    T read(json::Object fields) const {
        T record{};
        for (const FieldOf<T>& row : rows_)
            row.read(record, std::move(fields.at(row.field.name)), Place{row.field.name, name});
        return record;
    }

    //! Every field in declaration order, null for unset optional ones.
    json::Object write(T record) const {
        json::Object fields;
        fields.reserve(rows_.size());
        for (const FieldOf<T>& row : rows_) fields[row.field.name] = row.write(record);
        return fields;
    }

private:
    static std::vector<Field> shapes(const std::vector<FieldOf<T>>& rows) {
        std::vector<Field> fields;
        for (const FieldOf<T>& row : rows) fields.push_back(row.field);
        return fields;
    }

    std::vector<FieldOf<T>> rows_;
};

}  // namespace orvane::models
