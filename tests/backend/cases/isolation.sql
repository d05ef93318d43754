-- Row isolation on every table a user can reach: Bob reads only his own rows, his updates and
-- deletes leave Alice's rows as they were, and rows he writes in her name are refused.

-- One row of each kind for each user, written as the superuser.
do $$
declare
  u uuid;
  n integer := 0;
  v_ticket uuid;
  v_account uuid;
begin
  foreach u in array array[test.alice(), test.bob()] loop
    n := n + 1;
    insert into public.accounts (user_id, name, username, password, url)
    values (u, 'line ' || n, 'user' || n, 'secret' || n, 'http://panel' || n || '.test') returning id into v_account;
    insert into public.favorites (user_id, account_id, stream_id, stream_type) values (u, 'acc', '1', 'movie');
    insert into public.watch_later (user_id, account_id, stream_id, stream_type) values (u, 'acc', '1', 'movie');
    insert into public.continue_watching (user_id, account_id, stream_id, stream_type, duration) values (u, 'acc', '1', 'movie', 60);
    insert into public.category_visibility (user_id, account_id, content_type, category_id, is_visible)
    values (u, 'acc', 'live', '7', false);
    insert into public.support_tickets (user_id, subject, type) values (u, 'subject', 'bug') returning id into v_ticket;
    insert into public.support_messages (ticket_id, sender_type, body) values (v_ticket, 'user', 'hello');
    insert into public.remote_play_commands (user_id, source_device_id, target_device_id, payload)
    values (u, 'desk', 'tv', '{"type": "movie", "account_id": "acc", "stream_id": "1"}');
    insert into public.device_sessions (user_id, device_id) values (u, 'desk');
    insert into public.device_online_events (user_id, device_id) values (u, 'desk');
    insert into public.tv_login_codes (user_code, status, user_id) values ('CODE-000' || n, 'approved', u);
    if u = test.alice() then
      -- Alice's ids, for statements Bob runs and cannot look them up in
      perform set_config('test.alice_account', v_account::text, false);
      perform set_config('test.alice_ticket', v_ticket::text, false);
    end if;
  end loop;
end
$$;

do $$
declare
  c record;
  w text;
  v_before text;
  v_expected text;
  v_seen text;
begin
  for c in
    select * from (values
      -- table, owner of a row (as the superuser sees it), Bob's writes, a row in Alice's name
      ('accounts', 'user_id',
       array['update public.accounts set last_used_at = now()',
             'update public.accounts set user_id = test.alice()',
             'delete from public.accounts'],
       'insert into public.accounts (user_id, name, url) values (test.alice(), ''x'', ''y'')', null),
      ('favorites', 'user_id',
       array['update public.favorites set stream_type = ''live''',
             'update public.favorites set user_id = test.alice()',
             'delete from public.favorites'],
       'insert into public.favorites (user_id, account_id, stream_id, stream_type) values (test.alice(), ''acc'', ''9'', ''movie'')',
       'row-level security'),
      ('watch_later', 'user_id',
       array['update public.watch_later set stream_type = ''live''',
             'update public.watch_later set user_id = test.alice()',
             'delete from public.watch_later'],
       'insert into public.watch_later (user_id, account_id, stream_id, stream_type) values (test.alice(), ''acc'', ''9'', ''movie'')',
       'row-level security'),
      ('continue_watching', 'user_id',
       array['update public.continue_watching set duration = 1',
             'update public.continue_watching set user_id = test.alice()',
             'delete from public.continue_watching'],
       'insert into public.continue_watching (user_id, account_id, stream_id, stream_type) values (test.alice(), ''acc'', ''9'', ''movie'')',
       'row-level security'),
      ('category_visibility', 'user_id',
       array['update public.category_visibility set is_visible = true',
             'update public.category_visibility set user_id = test.alice()',
             'delete from public.category_visibility'],
       'insert into public.category_visibility (user_id, account_id, content_type, category_id) values (test.alice(), ''acc'', ''live'', ''8'')',
       'row-level security'),
      ('support_tickets', 'user_id',
       array['update public.support_tickets set status = ''closed''',
             'update public.support_tickets set deleted_at = now()',
             'update public.support_tickets set subject = ''taken''',
             'delete from public.support_tickets'],
       'insert into public.support_tickets (user_id, subject, type) values (test.alice(), ''x'', ''bug'')', null),
      ('support_messages', '(select t.user_id from public.support_tickets t where t.id = ticket_id)',
       array['update public.support_messages set body = ''changed''',
             'delete from public.support_messages'],
       'insert into public.support_messages (ticket_id, sender_type, body)
          values (current_setting(''test.alice_ticket'')::uuid, ''user'', ''in her name'')',
       'row-level security'),
      ('remote_play_commands', 'user_id',
       array['update public.remote_play_commands set status = ''started''',
             'delete from public.remote_play_commands'],
       'insert into public.remote_play_commands (user_id, source_device_id, target_device_id, payload)
          values (test.alice(), ''a'', ''b'', ''{}'')', null),
      ('device_sessions', 'user_id',
       array['update public.device_sessions set last_seen_at = now()',
             'delete from public.device_sessions'],
       'insert into public.device_sessions (user_id, device_id) values (test.alice(), ''x'')', null),
      ('device_online_events', 'user_id',
       array['delete from public.device_online_events'],
       'insert into public.device_online_events (user_id, device_id) values (test.alice(), ''x'')', null),
      ('tv_login_codes', 'user_id',
       array['update public.tv_login_codes set status = ''denied''',
             'delete from public.tv_login_codes'],
       'insert into public.tv_login_codes (user_code, user_id) values (''ZZZZ-0000'', test.alice())', null)
    ) v(tbl, owner_expr, bob_writes, forged_insert, refusal_text)
  loop
    perform test.logout();
    execute format('select md5(string_agg(t::text, '','' order by t::text)) from public.%I t where %s = $1',
                   c.tbl, c.owner_expr) into v_before using test.alice();
    execute format('select string_agg(id::text, '','' order by id::text) from public.%I where %s = $1',
                   c.tbl, c.owner_expr) into v_expected using test.bob();

    perform test.login(test.bob());
    begin
      execute format('select string_agg(id::text, '','' order by id::text) from public.%I', c.tbl) into v_seen;
      perform test.expect_eq(v_seen, v_expected, c.tbl || ': the rows Bob reads');
    exception when insufficient_privilege then
      null;  -- a table closed to clients reads nothing
    end;
    foreach w in array c.bob_writes || format('truncate public.%I cascade', c.tbl) loop
      begin
        execute w;
      exception when insufficient_privilege then
        null;  -- refused outright also changes nothing
      end;
    end loop;
    perform test.expect_refused(c.forged_insert, c.tbl || ': a row in Alice''s name', '42501', c.refusal_text);

    perform test.logout();
    execute format('select md5(string_agg(t::text, '','' order by t::text)) from public.%I t where %s = $1',
                   c.tbl, c.owner_expr) into v_seen using test.alice();
    perform test.expect(v_before is not null, c.tbl || ': Alice has a row to protect');
    perform test.expect_eq(v_seen, v_before, c.tbl || ': Alice''s rows after Bob''s writes');
  end loop;
end
$$;

-- Procedures that take a row id: Bob naming Alice's account changes nothing of hers.
select test.login(test.bob());
select test.expect_eq(
  (select count(*) from public.update_account(current_setting('test.alice_account'), p_password => 'mine now')),
  0::bigint, 'update_account of Alice''s account by Bob');
select test.logout();
select test.expect_eq((select password from public.accounts where id::text = current_setting('test.alice_account')),
                      'secret1', 'Alice''s password after Bob''s update');
