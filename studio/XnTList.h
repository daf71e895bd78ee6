// The studio's doubly linked list with position-style iteration. T is the stored element, A the
// type elements are passed in as (T itself, or a reference for strings). A position is the address
// of a node, null before the head or past the tail.
#pragma once

#include <cstdint>

template <typename T, typename A>
class XnTList {
 public:
  struct CNode {
    explicit CNode(A value) : m_value(value), m_nextNode(nullptr), m_prevNode(nullptr) {}

    T m_value;  // first, so a node's address is also its element's
    CNode* m_nextNode;
    CNode* m_prevNode;
  };

  XnTList() = default;
  XnTList(const XnTList&) = delete;
  XnTList& operator=(const XnTList&) = delete;
  virtual ~XnTList() { RemoveAll(); }

  uint32_t GetCount() const { return m_nodeCount; }
  void* GetHeadPosition() const { return m_headNode; }

  // The element at the position; the position moves on (null after the tail).
  T& GetNext(void*& position) const {
    CNode* node = static_cast<CNode*>(position);
    position = node->m_nextNode;
    return node->m_value;
  }

  void* Find(A value) const {
    for (CNode* node = m_headNode; node; node = node->m_nextNode)
      if (node->m_value == value) return node;
    return nullptr;
  }

  void AddHead(A value) {
    CNode* node = new CNode(value);
    node->m_nextNode = m_headNode;
    if (m_headNode)
      m_headNode->m_prevNode = node;
    else
      m_tailNode = node;
    ++m_nodeCount;
    m_headNode = node;
  }

  void AddTail(A value) {
    CNode* node = new CNode(value);
    node->m_prevNode = m_tailNode;
    if (m_tailNode)
      m_tailNode->m_nextNode = node;
    else
      m_headNode = node;
    ++m_nodeCount;
    m_tailNode = node;
  }

  // Before the node at the position; a null position appends at the tail.
  void InsertBefore(A value, void*& position) {
    CNode* at = static_cast<CNode*>(position);
    if (!at) {
      AddTail(value);
      return;
    }
    if (at == m_headNode) {
      AddHead(value);
      return;
    }
    CNode* node = new CNode(value);
    node->m_nextNode = at;
    node->m_prevNode = at->m_prevNode;
    at->m_prevNode->m_nextNode = node;
    at->m_prevNode = node;
    ++m_nodeCount;
  }

  T RemoveHead() {
    CNode* node = m_headNode;
    if (!node) return T();
    m_headNode = node->m_nextNode;
    if (m_headNode)
      m_headNode->m_prevNode = nullptr;
    else
      m_tailNode = nullptr;
    --m_nodeCount;
    return Take(node);
  }

  T RemoveTail() {
    CNode* node = m_tailNode;
    if (!node) return T();
    m_tailNode = node->m_prevNode;
    if (m_tailNode)
      m_tailNode->m_nextNode = nullptr;
    else
      m_headNode = nullptr;
    --m_nodeCount;
    return Take(node);
  }

  // The position must be a node of this list; it is not valid afterwards.
  T RemoveAt(void*& position) {
    CNode* node = static_cast<CNode*>(position);
    if (node == m_headNode)
      m_headNode = node->m_nextNode;
    else
      node->m_prevNode->m_nextNode = node->m_nextNode;
    if (node == m_tailNode)
      m_tailNode = node->m_prevNode;
    else
      node->m_nextNode->m_prevNode = node->m_prevNode;
    --m_nodeCount;
    return Take(node);
  }

  void RemoveAll() {
    for (CNode* node = m_headNode; node;) {
      CNode* next = node->m_nextNode;
      delete node;
      node = next;
    }
    m_headNode = m_tailNode = nullptr;
    m_nodeCount = 0;
  }

  CNode* m_headNode = nullptr;
  CNode* m_tailNode = nullptr;
  uint32_t m_nodeCount = 0;

 private:
  static T Take(CNode* node) {
    T value(node->m_value);
    delete node;
    return value;
  }
};

// A list of object pointers. Like the plain list it frees only its nodes: the objects stay with
// their owners.
template <typename T>
class XnPtrList : public XnTList<T*, T*> {
 public:
  XnPtrList() = default;
  ~XnPtrList() override = default;
};
