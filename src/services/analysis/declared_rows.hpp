#pragma once
// A record declared once as rows of a key and a member of its struct: the same rows write
// it as a JSON object (stored, or carried as text between processes) and read it back.
// A new value is one member and one row.
#include "failures.hpp"
#include "json/json.hpp"

#include <array>
#include <functional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace orvane {

template <class T>
class DeclaredRows {
public:
    using Box = std::array<double, 4>;

    // A row's member is a flag, a number, four numbers (a box), or a list of records of
    // another declaration.
    struct Row {
        template <class M>
        Row(const char* key, M T::*member) : key(key), member(member) {}
        template <class I>
        Row(const char* key, std::vector<I> T::*member, const DeclaredRows<I>& items)
            : key(key), write_list([member, &items](const T& record) { return items.write_all(record.*member); }),
              read_list([member, &items](T& record, const json::Value& value) {
                  record.*member = items.read_all(value);
              }) {}

        const char* key;
        std::variant<std::monostate, bool T::*, double T::*, Box T::*> member;
        std::function<json::Value(const T&)> write_list;
        std::function<void(T&, const json::Value&)> read_list;
    };

    DeclaredRows(std::string name, std::vector<Row> rows) : name_(std::move(name)), rows_(std::move(rows)) {}

    const std::vector<Row>& rows() const { return rows_; }

    // The value of one row.
    json::Value value_of(const Row& row, const T& record) const {
        if (row.write_list) return row.write_list(record);
        return std::visit(
            [&](auto member) -> json::Value {
                using M = decltype(member);
                if constexpr (std::is_same_v<M, std::monostate>) {
                    return nullptr;
                } else if constexpr (std::is_same_v<M, Box T::*>) {
                    const Box& box = record.*member;
                    return json::Array(box.begin(), box.end());
                } else {
                    return json::Value(record.*member);
                }
            },
            row.member);
    }

    // Every row, in declaration order.
    json::Object write(const T& record) const {
        json::Object object;
        for (const Row& row : rows_) object[row.key] = value_of(row, record);
        return object;
    }

    json::Array write_all(const std::vector<T>& records) const {
        json::Array list;
        for (const T& record : records) list.push_back(write(record));
        return list;
    }

    // Raises InvalidValueError, naming the record and the key, for a missing row or a value
    // of the wrong kind.
    T read(const json::Value& value) const {
        const json::Object* object = value.if_object();
        if (!object) throw InvalidValueError(name_ + " is not an object");
        T record{};
        for (const Row& row : rows_) {
            const json::Value* field = object->if_contains(row.key);
            if (!field) throw InvalidValueError(name_ + " has no " + row.key);
            try {
                read_row(row, record, *field);
            } catch (const std::exception& wrong) {
                throw InvalidValueError(name_ + "'s " + row.key + ": " + wrong.what());
            }
        }
        return record;
    }

    std::vector<T> read_all(const json::Value& value) const {
        std::vector<T> records;
        for (const json::Value& item : value.as_array()) records.push_back(read(item));
        return records;
    }

private:
    static void read_row(const Row& row, T& record, const json::Value& value) {
        if (row.read_list) return row.read_list(record, value);
        std::visit(
            [&](auto member) {
                using M = decltype(member);
                if constexpr (std::is_same_v<M, bool T::*>) {
                    record.*member = value.as_bool();
                } else if constexpr (std::is_same_v<M, double T::*>) {
                    record.*member = value.to_number<double>();
                } else if constexpr (std::is_same_v<M, Box T::*>) {
                    const json::Array& numbers = value.as_array();
                    if (numbers.size() != 4) throw InvalidValueError("four numbers expected");
                    for (std::size_t k = 0; k < 4; ++k) (record.*member)[k] = numbers[k].to_number<double>();
                }
            },
            row.member);
    }

    std::string name_;
    std::vector<Row> rows_;
};

}  // namespace orvane
