#pragma once

#include <memory>
#include <utility>
#include <vector>

// A list of records reached by index whose records never move: each one lives in its own
// allocation, so a pointer to it (a placement's definition, a window's record) stays valid while
// other records are added or removed. Removing a record destroys it.
template <typename T> class TRecordList
{
    using Storage = std::vector<std::unique_ptr<T>>;

public:
    class iterator
    {
    public:
        explicit iterator(typename Storage::const_iterator it) : m_it(it) {}
        T &operator*() const { return **m_it; }
        T *operator->() const { return m_it->get(); }
        iterator &operator++()
        {
            ++m_it;
            return *this;
        }
        bool operator==(const iterator &o) const { return m_it == o.m_it; }
        bool operator!=(const iterator &o) const { return m_it != o.m_it; }

    private:
        typename Storage::const_iterator m_it;
    };

    TRecordList() = default;
    TRecordList(const TRecordList &) = delete;
    TRecordList &operator=(const TRecordList &) = delete;
    TRecordList(TRecordList &&) = default;
    TRecordList &operator=(TRecordList &&) = default;

    int size() const { return int(m_items.size()); }
    int count() const { return size(); }
    bool isEmpty() const { return m_items.empty(); }
    void reserve(int n) { m_items.reserve(size_t(n)); }

    T &operator[](int i) { return *m_items[size_t(i)]; }
    const T &operator[](int i) const { return *m_items[size_t(i)]; }
    T &at(int i) { return *m_items.at(size_t(i)); }
    const T &at(int i) const { return *m_items.at(size_t(i)); }
    T &last() { return *m_items.back(); }
    const T &last() const { return *m_items.back(); }

    T &append(std::unique_ptr<T> record)
    {
        m_items.push_back(std::move(record));
        return *m_items.back();
    }
    T &append(const T &record) { return append(std::make_unique<T>(record)); }

    // Takes the record out of the list without destroying it.
    std::unique_ptr<T> take(int i)
    {
        std::unique_ptr<T> record = std::move(m_items[size_t(i)]);
        m_items.erase(m_items.begin() + i);
        return record;
    }
    void removeAt(int i) { take(i); }
    void clear() { m_items.clear(); }

    // The position of the record at `record`, -1 when it is not in this list.
    int indexOf(const T *record) const
    {
        for (size_t i = 0; i < m_items.size(); ++i)
            if (m_items[i].get() == record) return int(i);
        return -1;
    }

    iterator begin() const { return iterator(m_items.cbegin()); }
    iterator end() const { return iterator(m_items.cend()); }

private:
    Storage m_items;
};
